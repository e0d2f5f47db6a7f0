<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>Dovrel</name>
    <message>
        <source>桌面整理</source>
        <translation>Desktop organiser</translation>
    </message>
</context>
</TS>
