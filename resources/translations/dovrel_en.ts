<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>BaseGridItem</name>
    <message>
        <source>创建日期</source>
        <translation>Date created</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>DVBackgroundWindow</name>
    <message>
        <source>设置中心</source>
        <translation>Settings Center</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>无法挂接到系统桌面，程序无法工作。

当前进程权限不足（低完整性/沙箱启动）。
请从资源管理器双击运行本程序。</source>
        <translation>Cannot attach to the system desktop; the program cannot work.

The current process lacks the rights to do so (low integrity or sandboxed start).
Please start the program by double-clicking it in the file manager.</translation>
    </message>
</context>
<context>
    <name>DefaultItemShell</name>
    <message>
        <source>回收站</source>
        <translation>Recycle Bin</translation>
    </message>
    <message>
        <source>此电脑</source>
        <translation>This PC</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>控制面板</source>
        <translation>Control Panel</translation>
    </message>
</context>
<context>
    <name>DesktopShortcut</name>
    <message>
        <source>写快捷方式文件失败</source>
        <translation>Failed to write the shortcut file</translation>
    </message>
    <message>
        <source>桌面上已有同名的其他文件，未覆盖</source>
        <translation>Another file with this name is already on the desktop; it was not overwritten</translation>
    </message>
    <message>
        <source>取程序路径失败</source>
        <translation>Cannot get the program path</translation>
    </message>
    <message>
        <source>取桌面目录失败</source>
        <translation>Cannot get the desktop folder</translation>
    </message>
</context>
<context>
    <name>DlgAutoClose2</name>
    <message>
        <source>快捷键已被占用，已经恢复上次的设置</source>
        <translation>Hotkey in use; previous one restored</translation>
    </message>
</context>
<context>
    <name>FileClassify</name>
    <message>
        <source>无法确定配置目录</source>
        <translation>Cannot determine the configuration folder</translation>
    </message>
    <message>
        <source>无法创建目录</source>
        <translation>Cannot create the folder</translation>
    </message>
    <message>
        <source>写入文件失败</source>
        <translation>Failed to write the file</translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Images</translation>
    </message>
</context>
<context>
    <name>GlobalStrings</name>
    <message>
        <source>Dovrel</source>
        <translation>Dovrel</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>On </translation>
    </message>
    <message>
        <source>包含你已经删除的文件和文件夹。</source>
        <translation>Contains the files and folders you have deleted.</translation>
    </message>
    <message>
        <source>显示连接到此计算机的驱动器和硬件。</source>
        <translation>Shows the drives and hardware connected to this computer.</translation>
    </message>
    <message>
        <source>访问网络上的计算机和设备。</source>
        <translation>Access computers and devices on the network.</translation>
    </message>
    <message>
        <source>更改设置并对计算机的功能进行自定义。</source>
        <translation>Change settings and customise how your computer works.</translation>
    </message>
    <message>
        <source>字节</source>
        <translation>bytes</translation>
    </message>
</context>
<context>
    <name>RenameDlg</name>
    <message>
        <source>名称不能包含“/”，也不能是“.”或“..”</source>
        <translation>A name cannot contain &quot;/&quot; or be &quot;.&quot; or &quot;..&quot;</translation>
    </message>
    <message>
        <source>名称含有无效字符</source>
        <translation>The name contains invalid characters</translation>
    </message>
</context>
<context>
    <name>ShellIntegration</name>
    <message>
        <source>写注册表失败（err=%1）</source>
        <translation>Failed to write the registry (err=%1)</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>On </translation>
    </message>
    <message>
        <source>删注册表失败（err=%1）</source>
        <translation>Failed to delete the registry key (err=%1)</translation>
    </message>
    <message>
        <source>已移除当前用户的菜单项，但老版本在系统里留下的同名项清不掉（err=%1），需要以管理员身份运行一次本程序。</source>
        <translation>Removed the menu entry for the current user, but an entry of the same name left by an older version could not be removed (err=%1). Run this program once as administrator.</translation>
    </message>
</context>
<context>
    <name>ShellItemMenu</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开方式...</source>
        <translation>Open with...</translation>
    </message>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
</context>
<context>
    <name>ThemeData</name>
    <message>
        <source>默认主题</source>
        <translation>Default theme</translation>
    </message>
</context>
<context>
    <name>ThemeFiles</name>
    <message>
        <source>打开失败: %1 (%2)</source>
        <translation>Cannot open: %1 (%2)</translation>
    </message>
    <message>
        <source>JSON 解析失败: %1 (偏移 %2)</source>
        <translation>JSON parse error: %1 (offset %2)</translation>
    </message>
    <message>
        <source>主题文件根节点必须是对象: %1</source>
        <translation>The root of a theme file must be an object: %1</translation>
    </message>
</context>
<context>
    <name>ThemeManager</name>
    <message>
        <source>无法写入主题文件: %1</source>
        <translation>Cannot write the theme file: %1</translation>
    </message>
    <message>
        <source>打开失败: %1 (%2)</source>
        <translation>Cannot open: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>UserDatabase</name>
    <message>
        <source>打开用户数据数据库失败</source>
        <translation>Cannot open the user data database</translation>
    </message>
    <message>
        <source>用户数据数据库由更新版本的程序创建，请升级后再打开</source>
        <translation>The user data database was created by a newer version of the program; please upgrade before opening it</translation>
    </message>
    <message>
        <source>初始化用户数据数据库失败</source>
        <translation>Cannot initialise the user data database</translation>
    </message>
    <message>
        <source>用户数据落盘失败</source>
        <translation>Cannot write the user data to disk</translation>
    </message>
    <message>
        <source>挂接旧数据库失败</source>
        <translation>Cannot attach the old database</translation>
    </message>
    <message>
        <source>导入旧数据失败</source>
        <translation>Cannot import the old data</translation>
    </message>
</context>
</TS>
