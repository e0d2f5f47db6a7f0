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
    <name>DVNoteImageViewer</name>
    <message>
        <source>查看原图</source>
        <translation>View original</translation>
    </message>
    <message>
        <source>%1 × %2  ·  显示 %3%  ·  滚轮缩放 / 拖拽移动 / 双击 1:1 / Esc 关闭</source>
        <translation>%1 × %2  ·  shown at %3%  ·  wheel to zoom / drag to move / double-click 1:1 / Esc to close</translation>
    </message>
</context>
<context>
    <name>DVNoteTextEdit</name>
    <message>
        <source>图片粘贴失败：%1</source>
        <translation>Cannot paste the picture: %1</translation>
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
    <name>NoteExport</name>
    <message>
        <source>[图片]</source>
        <translation>[Image]</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Image</translation>
    </message>
</context>
<context>
    <name>NoteImages</name>
    <message>
        <source>无法创建便签图片目录：</source>
        <translation>Cannot create the note picture folder: </translation>
    </message>
    <message>
        <source>图片写入失败：</source>
        <translation>Cannot write the picture: </translation>
    </message>
</context>
<context>
    <name>NoteStore</name>
    <message>
        <source>初始化便签数据库失败</source>
        <translation>Cannot set up the note database</translation>
    </message>
    <message>
        <source>升级便签表结构失败</source>
        <translation>Cannot upgrade the note table</translation>
    </message>
    <message>
        <source>准备写入语句失败</source>
        <translation>Cannot prepare the note write</translation>
    </message>
    <message>
        <source>写入便签失败</source>
        <translation>Cannot write the note</translation>
    </message>
    <message>
        <source>准备读取语句失败</source>
        <translation>Cannot prepare the note read</translation>
    </message>
    <message>
        <source>读取便签失败</source>
        <translation>Cannot read the notes</translation>
    </message>
    <message>
        <source>开启事务失败</source>
        <translation>Cannot begin the transaction</translation>
    </message>
    <message>
        <source>提交事务失败</source>
        <translation>Cannot commit the transaction</translation>
    </message>
    <message>
        <source>准备删除语句失败</source>
        <translation>Cannot prepare the note deletion</translation>
    </message>
    <message>
        <source>删除便签失败</source>
        <translation>Cannot delete the note</translation>
    </message>
    <message>
        <source>读取旧便签文件失败</source>
        <translation>Cannot read the old notes file</translation>
    </message>
    <message>
        <source>旧便签数据无法解析，本次未导入(文件已保留)</source>
        <translation>The old notes could not be read and were not imported (the file was kept)</translation>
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
<context>
    <name>Weather</name>
    <message>
        <source>晴</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>晴间多云</source>
        <translation>Mostly clear</translation>
    </message>
    <message>
        <source>多云</source>
        <translation>Partly cloudy</translation>
    </message>
    <message>
        <source>阴</source>
        <translation>Overcast</translation>
    </message>
    <message>
        <source>雾</source>
        <translation>Fog</translation>
    </message>
    <message>
        <source>雾凇</source>
        <translation>Rime fog</translation>
    </message>
    <message>
        <source>毛毛雨</source>
        <translation>Drizzle</translation>
    </message>
    <message>
        <source>浓毛毛雨</source>
        <translation>Dense drizzle</translation>
    </message>
    <message>
        <source>冻毛毛雨</source>
        <translation>Freezing drizzle</translation>
    </message>
    <message>
        <source>小雨</source>
        <translation>Light rain</translation>
    </message>
    <message>
        <source>中雨</source>
        <translation>Moderate rain</translation>
    </message>
    <message>
        <source>大雨</source>
        <translation>Heavy rain</translation>
    </message>
    <message>
        <source>冻雨</source>
        <translation>Freezing rain</translation>
    </message>
    <message>
        <source>强冻雨</source>
        <translation>Heavy freezing rain</translation>
    </message>
    <message>
        <source>小雪</source>
        <translation>Light snow</translation>
    </message>
    <message>
        <source>中雪</source>
        <translation>Moderate snow</translation>
    </message>
    <message>
        <source>大雪</source>
        <translation>Heavy snow</translation>
    </message>
    <message>
        <source>米雪</source>
        <translation>Snow grains</translation>
    </message>
    <message>
        <source>小阵雨</source>
        <translation>Light showers</translation>
    </message>
    <message>
        <source>阵雨</source>
        <translation>Showers</translation>
    </message>
    <message>
        <source>强阵雨</source>
        <translation>Violent showers</translation>
    </message>
    <message>
        <source>小阵雪</source>
        <translation>Light snow showers</translation>
    </message>
    <message>
        <source>强阵雪</source>
        <translation>Heavy snow showers</translation>
    </message>
    <message>
        <source>雷阵雨</source>
        <translation>Thundershower</translation>
    </message>
    <message>
        <source>雷阵雨伴冰雹</source>
        <translation>Thundershower with hail</translation>
    </message>
    <message>
        <source>强雷阵雨伴冰雹</source>
        <translation>Severe thundershower with hail</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>优</source>
        <translation>Good</translation>
    </message>
    <message>
        <source>良</source>
        <translation>Fair</translation>
    </message>
    <message>
        <source>轻度污染</source>
        <translation>Lightly polluted</translation>
    </message>
    <message>
        <source>中度污染</source>
        <translation>Moderately polluted</translation>
    </message>
    <message>
        <source>重度污染</source>
        <translation>Heavily polluted</translation>
    </message>
    <message>
        <source>严重污染</source>
        <translation>Severely polluted</translation>
    </message>
    <message>
        <source>北风</source>
        <translation>N</translation>
    </message>
    <message>
        <source>东北风</source>
        <translation>NE</translation>
    </message>
    <message>
        <source>东风</source>
        <translation>E</translation>
    </message>
    <message>
        <source>东南风</source>
        <translation>SE</translation>
    </message>
    <message>
        <source>南风</source>
        <translation>S</translation>
    </message>
    <message>
        <source>西南风</source>
        <translation>SW</translation>
    </message>
    <message>
        <source>西风</source>
        <translation>W</translation>
    </message>
    <message>
        <source>西北风</source>
        <translation>NW</translation>
    </message>
    <message>
        <source>网络请求失败，请检查网络连接</source>
        <translation>Network request failed, please check your connection</translation>
    </message>
    <message>
        <source>天气数据解析失败</source>
        <translation>Failed to parse weather data</translation>
    </message>
    <message>
        <source>天气数据缺少实时部分</source>
        <translation>Weather data has no current conditions</translation>
    </message>
    <message>
        <source>天气数据不完整</source>
        <translation>Weather data is incomplete</translation>
    </message>
    <message>
        <source>城市搜索失败</source>
        <translation>City search failed</translation>
    </message>
    <message>
        <source>找不到这个城市的天气站编码</source>
        <translation>No weather station code found for this city</translation>
    </message>
    <message>
        <source>城市信息无效</source>
        <translation>Invalid city information</translation>
    </message>
</context>
<context>
    <name>News</name>
    <message>
        <source>百度热搜</source>
        <translation>Baidu Hot Search</translation>
    </message>
    <message>
        <source>IT之家</source>
        <translation>ITHome</translation>
    </message>
    <message>
        <source>少数派</source>
        <translation>SSPAI</translation>
    </message>
    <message>
        <source>热搜榜</source>
        <translation>Hot</translation>
    </message>
    <message>
        <source>财经榜</source>
        <translation>Finance</translation>
    </message>
    <message>
        <source>民生榜</source>
        <translation>Livelihood</translation>
    </message>
    <message>
        <source>文娱榜</source>
        <translation>Entertainment</translation>
    </message>
    <message>
        <source>体育榜</source>
        <translation>Sports</translation>
    </message>
    <message>
        <source>游戏榜</source>
        <translation>Games</translation>
    </message>
    <message>
        <source>小说榜</source>
        <translation>Novels</translation>
    </message>
    <message>
        <source>汽车榜</source>
        <translation>Cars</translation>
    </message>
    <message>
        <source>万</source>
        <translation>M</translation>
    </message>
    <message>
        <source>刚刚</source>
        <translation>just now</translation>
    </message>
    <message>
        <source>%1 分钟前</source>
        <translation>%1 min ago</translation>
    </message>
    <message>
        <source>%1 小时前</source>
        <translation>%1 h ago</translation>
    </message>
    <message>
        <source>%1 天前</source>
        <translation>%1 d ago</translation>
    </message>
    <message>
        <source>网络请求失败，请检查网络连接</source>
        <translation>Network error. Check your connection</translation>
    </message>
    <message>
        <source>服务器返回错误(%1)</source>
        <translation>Server error (%1)</translation>
    </message>
    <message>
        <source>热搜页面内容为空</source>
        <translation>Hot search page is empty</translation>
    </message>
    <message>
        <source>热搜页面结构已变化</source>
        <translation>Hot search page layout changed</translation>
    </message>
    <message>
        <source>热搜数据解析失败</source>
        <translation>Failed to parse hot search data</translation>
    </message>
    <message>
        <source>热搜数据缺少榜单</source>
        <translation>Hot search data has no ranking</translation>
    </message>
    <message>
        <source>热搜榜单为空</source>
        <translation>Hot search ranking is empty</translation>
    </message>
    <message>
        <source>订阅内容为空</source>
        <translation>Feed is empty</translation>
    </message>
    <message>
        <source>订阅格式无法解析</source>
        <translation>Cannot parse the feed</translation>
    </message>
    <message>
        <source>订阅格式无法识别</source>
        <translation>Unrecognized feed format</translation>
    </message>
    <message>
        <source>订阅里没有内容</source>
        <translation>Feed has no items</translation>
    </message>
</context>
<context>
    <name>DeskBoxList</name>
    <message>
        <source>可拖动文件到当前格子 </source>
        <translation>Drag files into this tab </translation>
    </message>
    <message>
        <source>没有匹配的项</source>
        <translation>No matching items</translation>
    </message>
    <message>
        <source>打开失败</source>
        <translation>Cannot open</translation>
    </message>
    <message>
        <source>无法启动「%1」。

可能是文件已被移动或删除，或者该程序自身启动失败。
可以到资源管理器里双击同一个快捷方式确认一下。</source>
        <translation>Cannot start "%1".

The file may have been moved or deleted, or the program itself failed to start.
Try double-clicking the same shortcut in the file manager to check.</translation>
    </message>
    <message>
        <source>永久删除</source>
        <translation>Delete permanently</translation>
    </message>
    <message>
        <source>确定要永久删除这 %1 项吗？删除后无法恢复。</source>
        <translation>Delete these %1 items permanently? They cannot be restored.</translation>
    </message>
</context>
<context>
    <name>DVGridTitleBar</name>
    <message>
        <source>上一个标签</source>
        <translation>Previous tab</translation>
    </message>
    <message>
        <source>下一个标签</source>
        <translation>Next tab</translation>
    </message>
    <message>
        <source>搜索本盒子</source>
        <translation>Search this box</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>解锁格子</source>
        <translation>Unlock box</translation>
    </message>
    <message>
        <source>锁定格子</source>
        <translation>Lock box</translation>
    </message>
    <message>
        <source>展开格子</source>
        <translation>Unfold box</translation>
    </message>
    <message>
        <source>收起格子</source>
        <translation>Fold box</translation>
    </message>
    <message>
        <source>还有 %1 条待办没完成</source>
        <translation>%1 to-dos still open</translation>
    </message>
    <message>
        <source>%1 项</source>
        <translation>%1 items</translation>
    </message>
    <message>
        <source>命中 %1 项</source>
        <translation>%1 items match</translation>
    </message>
</context>
<context>
    <name>DVBoxTabBar</name>
    <message>
        <source>盒子已锁定</source>
        <translation>Box is locked</translation>
    </message>
    <message>
        <source>解散此格子</source>
        <translation>Dissolve this tab</translation>
    </message>
    <message>
        <source>重命名格子</source>
        <translation>Rename tab</translation>
    </message>
</context>
<context>
    <name>DVBoxTabWidget</name>
    <message>
        <source>新建格子</source>
        <translation>New tab</translation>
    </message>
</context>
<context>
    <name>DVTabBarStyle</name>
    <message>
        <source>(系统)</source>
        <translation>(system)</translation>
    </message>
</context>
<context>
    <name>DVBoxWindow</name>
    <message>
        <source>创建快捷方式</source>
        <translation>Create shortcut</translation>
    </message>
    <message>
        <source>移动到此处</source>
        <translation>Move here</translation>
    </message>
</context>
<context>
    <name>CModuleMgr</name>
    <message>
        <source>工具箱</source>
        <translation>Toolbox</translation>
    </message>
    <message>
        <source>找不到工具程序：
%1</source>
        <translation>Tool program not found:
%1</translation>
    </message>
    <message>
        <source>启动工具失败：
%1</source>
        <translation>Failed to start the tool:
%1</translation>
    </message>
</context>
<context>
    <name>ToolSettingDlg</name>
    <message>
        <source>工具设置</source>
        <translation>Tool settings</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>程序：</source>
        <translation>Program:</translation>
    </message>
    <message>
        <source>启动参数：</source>
        <translation>Arguments:</translation>
    </message>
    <message>
        <source>工作目录：</source>
        <translation>Working folder:</translation>
    </message>
    <message>
        <source>备注：</source>
        <translation>Notes:</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>留空时使用程序文件名</source>
        <translation>Leave empty to use the program file name</translation>
    </message>
    <message>
        <source>完整路径，或 Modules 目录下的相对路径，例如 /Tool/Tool.exe</source>
        <translation>Full path, or a path relative to the Modules folder, e.g. /Tool/Tool.exe</translation>
    </message>
    <message>
        <source>留空时使用 /startbymain</source>
        <translation>Leave empty to use /startbymain</translation>
    </message>
    <message>
        <source>留空时使用程序所在目录</source>
        <translation>Leave empty to use the program folder</translation>
    </message>
    <message>
        <source>鼠标停在图标上时显示</source>
        <translation>Shown when the mouse hovers over the icon</translation>
    </message>
    <message>
        <source>以管理员身份运行（会弹出 UAC 确认框）</source>
        <translation>Run as administrator (a UAC prompt will appear)</translation>
    </message>
    <message>
        <source>只有需要写注册表、修改系统设置的工具才需要勾选。</source>
        <translation>Only tick this for tools that write to the registry or change system settings.</translation>
    </message>
    <message>
        <source>随程序启动（桌面启动时一起运行）</source>
        <translation>Run with the desktop app (starts together with it)</translation>
    </message>
    <message>
        <source>网址类的工具不能随程序启动。</source>
        <translation>Web links cannot be started together with the desktop app.</translation>
    </message>
    <message>
        <source>桌面程序启动时自动运行这个工具。</source>
        <translation>This tool runs automatically when the desktop app starts.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请先填写或选择程序路径。</source>
        <translation>Please enter or select the program path first.</translation>
    </message>
    <message>
        <source>选择程序</source>
        <translation>Select program</translation>
    </message>
    <message>
        <source>选择工作目录</source>
        <translation>Select working folder</translation>
    </message>
    <message>
        <source>所有文件 (*);;程序 (*.exe *.com *.bat *.cmd)</source>
        <translation>All files (*);;Programs (*.exe *.com *.bat *.cmd)</translation>
    </message>
</context>
<context>
    <name>DVTimedShutoffDlg</name>
    <message>
        <source>Dovrel(定时关机)</source>
        <translation>Dovrel (timed shutdown)</translation>
    </message>
    <message>
        <source>每天都生效</source>
        <translation>Every day</translation>
    </message>
    <message>
        <source>仅本次生效</source>
        <translation>This time only</translation>
    </message>
    <message>
        <source>您还没有设置定时关机</source>
        <translation>No timed shutdown is set yet</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>距离本次关机还剩</source>
        <translation>Time left until shutdown</translation>
    </message>
    <message>
        <source>本次关机时间:</source>
        <translation>Shutdown time:</translation>
    </message>
    <message>
        <source>取消关机</source>
        <translation>Cancel shutdown</translation>
    </message>
    <message>
        <source>关机倒计时，距离关机还剩</source>
        <translation>Shutdown countdown, time left</translation>
    </message>
    <message>
        <source>您还未设置定时关机</source>
        <translation>No timed shutdown is set</translation>
    </message>
    <message>
        <source>关机时间: 每天 %1 时 %2 分</source>
        <translation>Shutdown time: every day at %1:%2</translation>
    </message>
    <message>
        <source>本次关机时间: %1</source>
        <translation>Shutdown time: %1</translation>
    </message>
</context>
<context>
    <name>ToolsBoxList</name>
    <message>
        <source>定时关机</source>
        <translation>Timed shutdown</translation>
    </message>
    <message>
        <source>帮您定时关机 
 节约资源</source>
        <translation>Schedule a shutdown 
 Save power</translation>
    </message>
    <message>
        <source>便签</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>随手记录，随手可查</source>
        <translation>Jot it down, find it anytime</translation>
    </message>
    <message>
        <source>待办清单</source>
        <translation>To-do list</translation>
    </message>
    <message>
        <source>任务清单，
到期提醒</source>
        <translation>Task list,
due reminders</translation>
    </message>
    <message>
        <source>天气</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>实时天气与未来预报</source>
        <translation>Live weather and forecast</translation>
    </message>
    <message>
        <source>热点资讯</source>
        <translation>Trending</translation>
    </message>
    <message>
        <source>全网热搜榜，一眼看热点</source>
        <translation>Hot search ranking at a glance</translation>
    </message>
    <message>
        <source>系统清理</source>
        <translation>System cleanup</translation>
    </message>
    <message>
        <source>清理缓存和临时文件</source>
        <translation>Clean up caches and temporary files</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>随程序启动</source>
        <translation>Run with the desktop app</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>大图标</source>
        <translation>Large icons</translation>
    </message>
    <message>
        <source>中图标</source>
        <translation>Medium icons</translation>
    </message>
    <message>
        <source>小图标</source>
        <translation>Small icons</translation>
    </message>
    <message>
        <source>工具箱</source>
        <translation>Toolbox</translation>
    </message>
    <message>
        <source>保存工具设置失败，请检查用户数据目录是否可写。</source>
        <translation>Failed to save the tool settings. Please check whether the user data folder is writable.</translation>
    </message>
</context>
<context>
    <name>DVToolboxWindow</name>
    <message>
        <source>工具箱</source>
        <translation>Toolbox</translation>
    </message>
    <message>
        <source>隐藏工具箱</source>
        <translation>Hide toolbox</translation>
    </message>
    <message>
        <source>展开工具箱</source>
        <translation>Expand toolbox</translation>
    </message>
    <message>
        <source>收起工具箱</source>
        <translation>Collapse toolbox</translation>
    </message>
</context>
</TS>
