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
    <name>DVDesktopWindow</name>
    <message>
        <source>没有已关闭的便签</source>
        <translation>No closed notes</translation>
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
    <name>DVNoteManager</name>
    <message>
        <source>便签数据无法打开：%1

本次新建/修改的便签在退出后不会保留，请检查 data 目录权限。</source>
        <translation>Cannot open the note data: %1

Notes created or changed in this session will not be kept after exit. Please check the permissions of the data folder.</translation>
    </message>
    <message>
        <source>旧便签数据未能导入：%1</source>
        <translation>Could not import the old note data: %1</translation>
    </message>
    <message>
        <source>便签数据读取失败：%1</source>
        <translation>Failed to read the note data: %1</translation>
    </message>
    <message>
        <source>便签 id 为空</source>
        <translation>The note id is empty</translation>
    </message>
    <message>
        <source>便签保存失败：%1

请检查磁盘空间与 data 目录权限。</source>
        <translation>Failed to save the note: %1

Please check the free disk space and the permissions of the data folder.</translation>
    </message>
</context>
<context>
    <name>DVNoteWindow</name>
    <message>
        <source>便签颜色</source>
        <translation>Note colour</translation>
    </message>
    <message>
        <source>新建便签</source>
        <translation>New note</translation>
    </message>
    <message>
        <source>已关闭的便签</source>
        <translation>Closed notes</translation>
    </message>
    <message>
        <source>锁定后只能阅读</source>
        <translation>Lock: read only</translation>
    </message>
    <message>
        <source>关闭便签
内容会保留，可在标题栏的「已关闭的便签」里重新打开</source>
        <translation>Close note
The content is kept; reopen it from "Closed notes" in the title bar</translation>
    </message>
    <message>
        <source>取消置顶</source>
        <translation>Stop keeping on top</translation>
    </message>
    <message>
        <source>置顶(盖在其它应用之上)</source>
        <translation>Keep on top (above other applications)</translation>
    </message>
    <message>
        <source>展开便签</source>
        <translation>Expand note</translation>
    </message>
    <message>
        <source>收起便签（只留标题栏）</source>
        <translation>Collapse note (title bar only)</translation>
    </message>
    <message>
        <source>便签</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>加粗 (Ctrl+B)</source>
        <translation>Bold (Ctrl+B)</translation>
    </message>
    <message>
        <source>斜体 (Ctrl+I)</source>
        <translation>Italic (Ctrl+I)</translation>
    </message>
    <message>
        <source>下划线 (Ctrl+U)</source>
        <translation>Underline (Ctrl+U)</translation>
    </message>
    <message>
        <source>删除线</source>
        <translation>Strikethrough</translation>
    </message>
    <message>
        <source>文字颜色</source>
        <translation>Text colour</translation>
    </message>
    <message>
        <source>高亮</source>
        <translation>Highlight</translation>
    </message>
    <message>
        <source>字号：作用于选中内容，未选中则作用于随后输入</source>
        <translation>Font size: applies to the selection, or to what you type next when nothing is selected</translation>
    </message>
    <message>
        <source>项目符号</source>
        <translation>Bullets</translation>
    </message>
    <message>
        <source>增加缩进（Tab）</source>
        <translation>Increase indent (Tab)</translation>
    </message>
    <message>
        <source>减少缩进（Shift+Tab）</source>
        <translation>Decrease indent (Shift+Tab)</translation>
    </message>
    <message>
        <source>清除格式</source>
        <translation>Clear formatting</translation>
    </message>
    <message>
        <source>插入图标</source>
        <translation>Insert icon</translation>
    </message>
    <message>
        <source>查看原图（双击图片）</source>
        <translation>View original (double-click the picture)</translation>
    </message>
    <message>
        <source>复制原图</source>
        <translation>Copy original</translation>
    </message>
    <message>
        <source>以文件形式复制，可粘贴到资源管理器</source>
        <translation>Copies it as a file that you can paste into the file manager</translation>
    </message>
    <message>
        <source>打开链接（双击）</source>
        <translation>Open link (double-click)</translation>
    </message>
    <message>
        <source>复制全部</source>
        <translation>Copy all</translation>
    </message>
    <message>
        <source>清空内容</source>
        <translation>Clear content</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>纯文本 (*.txt)</source>
        <translation>Plain text (*.txt)</translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation>Markdown (*.md)</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>当前 %1%</source>
        <translation>Current %1%</translation>
    </message>
    <message>
        <source>放大 (Ctrl+=)</source>
        <translation>Zoom in (Ctrl+=)</translation>
    </message>
    <message>
        <source>缩小 (Ctrl+-)</source>
        <translation>Zoom out (Ctrl+-)</translation>
    </message>
    <message>
        <source>重置 100% (Ctrl+0)</source>
        <translation>Reset to 100% (Ctrl+0)</translation>
    </message>
    <message>
        <source>收起便签</source>
        <translation>Collapse note</translation>
    </message>
    <message>
        <source>关闭便签（可重新打开）</source>
        <translation>Close note (can be reopened)</translation>
    </message>
    <message>
        <source>删除便签（永久）</source>
        <translation>Delete note (permanently)</translation>
    </message>
    <message>
        <source>图片文件已丢失，看不了原图。
可能是 data/note_images 目录被清理过。</source>
        <translation>The picture file is missing, so the original cannot be shown.
The data/note_images folder may have been cleaned up.</translation>
    </message>
    <message>
        <source>图片文件已丢失，无法复制。
可能是 data/note_images 目录被清理过。</source>
        <translation>The picture file is missing and cannot be copied.
The data/note_images folder may have been cleaned up.</translation>
    </message>
    <message>
        <source>清空这张便签的正文？

清空后会自动保存，误清可以用 Ctrl+Z 撤销。</source>
        <translation>Clear the text of this note?

The note is saved automatically afterwards; press Ctrl+Z to undo a mistake.</translation>
    </message>
    <message>
        <source>删除这张便签？

正文会从数据库里永久删除，无法恢复。</source>
        <translation>Delete this note?

Its text is removed from the database permanently and cannot be recovered.</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>导出为纯文本</source>
        <translation>Export as plain text</translation>
    </message>
    <message>
        <source>导出为 Markdown</source>
        <translation>Export as Markdown</translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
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
    <name>DesktopMenu</name>
    <message>
        <source>已关闭的便签</source>
        <translation>Closed notes</translation>
    </message>
    <message>
        <source>(无标题便签)</source>
        <translation>(Untitled note)</translation>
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
    <name>TodoStore</name>
    <message>
        <source>初始化待办数据库失败</source>
        <translation>Cannot initialise the to-do database</translation>
    </message>
    <message>
        <source>升级待办数据库失败</source>
        <translation>Cannot upgrade the to-do database</translation>
    </message>
    <message>
        <source>准备读取清单语句失败</source>
        <translation>Cannot prepare reading the lists</translation>
    </message>
    <message>
        <source>准备读取任务语句失败</source>
        <translation>Cannot prepare reading the tasks</translation>
    </message>
    <message>
        <source>准备读取标签语句失败</source>
        <translation>Cannot prepare reading the tags</translation>
    </message>
    <message>
        <source>准备读取浮窗状态语句失败</source>
        <translation>Cannot prepare reading the window state</translation>
    </message>
    <message>
        <source>准备写入清单语句失败</source>
        <translation>Cannot prepare writing the list</translation>
    </message>
    <message>
        <source>写入待办清单失败</source>
        <translation>Cannot write the to-do list</translation>
    </message>
    <message>
        <source>准备写入任务语句失败</source>
        <translation>Cannot prepare writing the task</translation>
    </message>
    <message>
        <source>写入待办任务失败</source>
        <translation>Cannot write the to-do task</translation>
    </message>
    <message>
        <source>待办标签 id 为空</source>
        <translation>The to-do tag id is empty</translation>
    </message>
    <message>
        <source>准备写入标签语句失败</source>
        <translation>Cannot prepare writing the tag</translation>
    </message>
    <message>
        <source>写入待办标签失败</source>
        <translation>Cannot write the to-do tag</translation>
    </message>
    <message>
        <source>准备写入浮窗状态语句失败</source>
        <translation>Cannot prepare writing the window state</translation>
    </message>
    <message>
        <source>写入待办浮窗状态失败</source>
        <translation>Cannot write the to-do window state</translation>
    </message>
    <message>
        <source>开始写入待办清单事务失败</source>
        <translation>Cannot begin the transaction for the to-do lists</translation>
    </message>
    <message>
        <source>提交待办清单事务失败</source>
        <translation>Cannot commit the transaction for the to-do lists</translation>
    </message>
    <message>
        <source>开始写入待办任务事务失败</source>
        <translation>Cannot begin the transaction for the to-do tasks</translation>
    </message>
    <message>
        <source>提交待办任务事务失败</source>
        <translation>Cannot commit the transaction for the to-do tasks</translation>
    </message>
    <message>
        <source>开始写入待办标签事务失败</source>
        <translation>Cannot begin the transaction for the to-do tags</translation>
    </message>
    <message>
        <source>提交待办标签事务失败</source>
        <translation>Cannot commit the transaction for the to-do tags</translation>
    </message>
    <message>
        <source>准备删除标签语句失败</source>
        <translation>Cannot prepare deleting the tag</translation>
    </message>
    <message>
        <source>删除待办标签失败</source>
        <translation>Cannot delete the to-do tag</translation>
    </message>
    <message>
        <source>待办清单 id 为空</source>
        <translation>The to-do list id is empty</translation>
    </message>
    <message>
        <source>开始删除待办清单事务失败</source>
        <translation>Cannot begin the transaction for deleting the to-do list</translation>
    </message>
    <message>
        <source>准备删除任务语句失败</source>
        <translation>Cannot prepare deleting the tasks</translation>
    </message>
    <message>
        <source>删除待办任务失败</source>
        <translation>Cannot delete the to-do task</translation>
    </message>
    <message>
        <source>准备删除清单语句失败</source>
        <translation>Cannot prepare deleting the list</translation>
    </message>
    <message>
        <source>删除待办清单失败</source>
        <translation>Cannot delete the to-do list</translation>
    </message>
    <message>
        <source>提交删除待办清单事务失败</source>
        <translation>Cannot commit deleting the to-do list</translation>
    </message>
    <message>
        <source>待办任务 id 为空</source>
        <translation>The to-do task id is empty</translation>
    </message>
</context>
<context>
    <name>DVTodoManager</name>
    <message>
        <source>待办数据无法打开：%1

本次新建/修改的待办在退出后不会保留，请检查 data 目录权限。</source>
        <translation>The to-do data cannot be opened: %1

To-dos created or changed now will not be kept after exit. Please check the permissions of the data folder.</translation>
    </message>
    <message>
        <source>待办清单读取失败：%1</source>
        <translation>Cannot read the to-do lists: %1</translation>
    </message>
    <message>
        <source>待办任务读取失败：%1</source>
        <translation>Cannot read the to-do tasks: %1</translation>
    </message>
    <message>
        <source>待办</source>
        <translation>To-do</translation>
    </message>
    <message>
        <source>新建清单</source>
        <translation>New list</translation>
    </message>
    <message>
        <source>待办保存失败：%1

请检查磁盘空间与 data 目录权限。</source>
        <translation>Cannot save the to-dos: %1

Please check the free disk space and the permissions of the data folder.</translation>
    </message>
    <message>
        <source>待办清单 id 为空</source>
        <translation>The to-do list id is empty</translation>
    </message>
    <message>
        <source>待办任务 id 为空</source>
        <translation>The to-do task id is empty</translation>
    </message>
    <message>
        <source>待办清单</source>
        <translation>To-do list</translation>
    </message>
    <message>
        <source>有 %1 个任务已到期：%2</source>
        <translation>%1 task(s) due: %2</translation>
    </message>
</context>
<context>
    <name>Glimra</name>
    <message>
        <source>屏幕保护程序设置</source>
        <translation>Screen saver settings</translation>
    </message>
    <message>
        <source>没有找到 %1</source>
        <translation>%1 was not found</translation>
    </message>
    <message>
        <source>启动 %1 失败</source>
        <translation>Could not start %1</translation>
    </message>
    <message>
        <source>屏幕保护程序</source>
        <translation>Screen saver</translation>
    </message>
    <message>
        <source>WebView2 初始化失败（HRESULT = %1）。

请先安装 Microsoft Edge WebView2 Runtime：</source>
        <translation>The web view could not be initialised (HRESULT = %1).

Please install the web runtime first:</translation>
    </message>
    <message>
        <source>WebView2 控件创建失败（HRESULT = %1）。

常见原因：WebView2 Runtime 损坏、被安全软件拦截，或与当前系统不兼容。

可尝试：
  1) 重新安装 Microsoft Edge WebView2 Runtime；
  2) 或在程序目录下放置 WebView2Runtime 文件夹（Fixed Version 运行时）。</source>
        <translation>The web view could not be created (HRESULT = %1).

Common causes: the web runtime is damaged, blocked by security software, or not compatible with this system.

You can try:
  1) reinstalling the web runtime;
  2) or placing a WebView2Runtime folder (fixed-version runtime) in the program folder.</translation>
    </message>
    <message>
        <source>设置界面无法启动（WebView2 初始化失败，HRESULT = %1）。

请安装 Microsoft Edge WebView2 Runtime，或把 Fixed Version 运行时
放到程序目录下的 WebView2Runtime 文件夹里。</source>
        <translation>The settings page cannot start (web view initialisation failed, HRESULT = %1).

Please install the web runtime, or put a fixed-version runtime
into the WebView2Runtime folder in the program folder.</translation>
    </message>
</context>
<context>
    <name>BoxSettingsDlg</name>
    <message>
        <source>设置中心</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>界面外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>壁纸</source>
        <translation>Wallpaper</translation>
    </message>
    <message>
        <source>类型编辑</source>
        <translation>File types</translation>
    </message>
    <message>
        <source>全局快捷键</source>
        <translation>Global Shortcuts</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>点击后按下组合键</source>
        <translation>Click and press a key combination</translation>
    </message>
    <message>
        <source>按退格键或点击“清除”按钮可取消该快捷键</source>
        <translation>Press Backspace or click the Clear button to remove a shortcut</translation>
    </message>
    <message>
        <source>整理桌面</source>
        <translation>Tidy Desktop</translation>
    </message>
    <message>
        <source>添加便签</source>
        <translation>Add Note</translation>
    </message>
    <message>
        <source>待办清单</source>
        <translation>To-do list</translation>
    </message>
    <message>
        <source>天气</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>热点资讯</source>
        <translation>Trending</translation>
    </message>
    <message>
        <source>工具箱</source>
        <translation>Toolbox</translation>
    </message>
    <message>
        <source>系统清理</source>
        <translation>System cleanup</translation>
    </message>
</context>
<context>
    <name>DeskSettingsDlg</name>
    <message>
        <source>基本设置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>屏保</source>
        <translation>Screen saver</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>System</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>常规</source>
        <translation>General</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Follow system</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>显示语言:</source>
        <translation>Display language:</translation>
    </message>
    <message>
        <source>开机启动Dovrel</source>
        <translation>Start Dovrel at login</translation>
    </message>
    <message>
        <source>创建桌面图标</source>
        <translation>Create desktop icon</translation>
    </message>
    <message>
        <source>在桌面创建一个指向本程序的快捷方式</source>
        <translation>Create a shortcut to this program on the desktop</translation>
    </message>
    <message>
        <source>显示退出确认框</source>
        <translation>Confirm before quitting</translation>
    </message>
    <message>
        <source>设置中心</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>整理桌面</source>
        <translation>Tidy Desktop</translation>
    </message>
    <message>
        <source>天气</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>热点资讯</source>
        <translation>Trending</translation>
    </message>
    <message>
        <source>系统清理</source>
        <translation>System cleanup</translation>
    </message>
    <message>
        <source>待办清单</source>
        <translation>To-do list</translation>
    </message>
    <message>
        <source>双击托盘图标打开:</source>
        <translation>Double-click on the tray icon opens:</translation>
    </message>
    <message>
        <source>桌面</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>双击隐藏桌面图标</source>
        <translation>Double-click hides desktop icons</translation>
    </message>
    <message>
        <source>显示桌面图标选中角标</source>
        <translation>Show a badge on selected desktop icons</translation>
    </message>
    <message>
        <source>集成到右键菜单</source>
        <translation>Add to the desktop context menu</translation>
    </message>
    <message>
        <source>盒子</source>
        <translation>Boxes</translation>
    </message>
    <message>
        <source>排在最后</source>
        <translation>Put at the end</translation>
    </message>
    <message>
        <source>插到落点</source>
        <translation>Insert where dropped</translation>
    </message>
    <message>
        <source>拖进盒子时:</source>
        <translation>When dragged into a box:</translation>
    </message>
    <message>
        <source>创建快捷方式时不加“ - 快捷方式”后缀</source>
        <translation>No " - Shortcut" suffix on created shortcuts</translation>
    </message>
    <message>
        <source>把文件拖进盒子并选“创建快捷方式”时，快捷方式直接用原文件名，不追加“ - 快捷方式”。</source>
        <translation>When a file is dragged into a box with "Create shortcut", the shortcut keeps the original file name without " - Shortcut".</translation>
    </message>
    <message>
        <source>提醒与更新</source>
        <translation>Reminders and updates</translation>
    </message>
    <message>
        <source>待办清单到期提醒</source>
        <translation>To-do due reminders</translation>
    </message>
    <message>
        <source>自动检查更新</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>启动 60 秒后检查一次，之后每 12 小时最多检查一次</source>
        <translation>Checks 60 seconds after start, then at most once every 12 hours</translation>
    </message>
    <message>
        <source>设置桌面图标失败：
%1</source>
        <translation>Setting the desktop icon failed:
%1</translation>
    </message>
    <message>
        <source>取程序路径失败</source>
        <translation>Cannot get the program path</translation>
    </message>
    <message>
        <source>设置右键菜单</source>
        <translation>Setting the context menu</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>修改配置数据的存放位置，现有数据会自动迁移</source>
        <translation>Change where the configuration data is kept; existing data is moved automatically</translation>
    </message>
    <message>
        <source>配置目录:</source>
        <translation>Data folder:</translation>
    </message>
    <message>
        <source>计算中…</source>
        <translation>Calculating…</translation>
    </message>
    <message>
        <source>存储占用:</source>
        <translation>Storage used:</translation>
    </message>
    <message>
        <source>清理</source>
        <translation>Clean</translation>
    </message>
    <message>
        <source>清理新闻、天气、更新安装包与回滚备份、更新日志、崩溃转储和诊断文件；不会影响桌面布局、主题、模块和设置。</source>
        <translation>Cleans news, weather, update packages and rollback backups, update logs, crash dumps and diagnostic files; desktop layout, themes, modules and settings are not affected.</translation>
    </message>
    <message>
        <source>其中缓存:</source>
        <translation>Of which cache:</translation>
    </message>
    <message>
        <source>当前使用自定义配置目录。默认目录：%1</source>
        <translation>A custom data folder is in use. Default folder: %1</translation>
    </message>
    <message>
        <source>选择配置目录</source>
        <translation>Choose the data folder</translation>
    </message>
    <message>
        <source>修改目录</source>
        <translation>Change folder</translation>
    </message>
    <message>
        <source>该目录不是空的，同名文件会被覆盖。仍要继续吗？</source>
        <translation>This folder is not empty; files of the same name will be overwritten. Continue anyway?</translation>
    </message>
    <message>
        <source>数据落盘失败，请稍后重试：%1</source>
        <translation>Could not write the data to disk, please try again later: %1</translation>
    </message>
    <message>
        <source>配置目录已修改</source>
        <translation>Data folder changed</translation>
    </message>
    <message>
        <source>配置数据已迁移到：
%1

程序将重新启动以使用新目录。</source>
        <translation>The configuration data was moved to:
%1

The program will restart to use the new folder.</translation>
    </message>
    <message>
        <source>请选择其他目录：不能和当前配置目录相同。</source>
        <translation>Please choose another folder: it cannot be the current data folder.</translation>
    </message>
    <message>
        <source>请选择其他目录：不能放在当前配置目录里面，也不能包含当前配置目录。</source>
        <translation>Please choose another folder: it cannot be inside the current data folder or contain it.</translation>
    </message>
    <message>
        <source>目录不可写，请换一个位置。</source>
        <translation>The folder is not writable, please choose another place.</translation>
    </message>
    <message>
        <source>复制配置数据失败：%1</source>
        <translation>Copying the configuration data failed: %1</translation>
    </message>
    <message>
        <source>写入目录设置失败，请检查目录权限。</source>
        <translation>Saving the folder setting failed, please check the folder permissions.</translation>
    </message>
    <message>
        <source>请选择一个有效的目录。</source>
        <translation>Please choose a valid folder.</translation>
    </message>
    <message>
        <source>清理缓存</source>
        <translation>Clean cache</translation>
    </message>
    <message>
        <source>将清理 %1 缓存（新闻、天气、更新安装包、回滚备份、更新日志、崩溃转储和诊断文件）。

清理后将失去上一次更新的回滚备份；桌面布局、主题、模块和所有设置不会被删除。
正在使用的文件会自动跳过。</source>
        <translation>%1 of cache will be cleaned (news, weather, update packages, rollback backups, update logs, crash dumps and diagnostic files).

The rollback backup of the last update will be lost; desktop layout, themes, modules and all settings are kept.
Files in use are skipped automatically.</translation>
    </message>
    <message>
        <source>统计未完成</source>
        <translation>Count incomplete</translation>
    </message>
    <message>
        <source>清理中…</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <source>已清理 %1。</source>
        <translation>Cleaned %1.</translation>
    </message>
    <message>
        <source>已清理 %1，%2 个文件正在使用已跳过。</source>
        <translation>Cleaned %1; %2 files in use were skipped.</translation>
    </message>
    <message>
        <source>更新正在进行，安装包和回滚备份已跳过；更新结束后可再清理。</source>
        <translation>An update is running; update packages and rollback backups were skipped. Clean again after the update.</translation>
    </message>
    <message>
        <source>已清理 %1；更新正在进行，安装包和回滚备份已跳过。</source>
        <translation>Cleaned %1; an update is running, so update packages and rollback backups were skipped.</translation>
    </message>
    <message>
        <source>没有可清理的缓存，%1 个文件正在使用。</source>
        <translation>No cache to clean; %1 files are in use.</translation>
    </message>
    <message>
        <source>没有可清理的缓存。</source>
        <translation>No cache to clean.</translation>
    </message>
    <message>
        <source>缓存包括新闻、天气、更新安装包与回滚备份、更新日志、崩溃转储和诊断文件；清理不会影响桌面布局、主题、模块和设置，但会失去上一次更新的回滚备份。</source>
        <translation>Cache includes news, weather, update packages and rollback backups, update logs, crash dumps and diagnostic files; cleaning does not affect desktop layout, themes, modules or settings, but the rollback backup of the last update is lost.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1失败：
%2</source>
        <translation>%1 failed:
%2</translation>
    </message>
    <message>
        <source>重新启动</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>无法启动程序：%1</source>
        <translation>Cannot start the program: %1</translation>
    </message>
</context>
<context>
    <name>UpdateDialogs</name>
    <message>
        <source>检查更新失败</source>
        <translation>Update check failed</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>无法安装更新</source>
        <translation>Cannot install the update</translation>
    </message>
    <message>
        <source>更新需要管理员权限</source>
        <translation>The update needs administrator rights</translation>
    </message>
    <message>
        <source>更新清单无效</source>
        <translation>Invalid update manifest</translation>
    </message>
    <message>
        <source>安装更新失败</source>
        <translation>Installing the update failed</translation>
    </message>
    <message>
        <source>更新后启动失败</source>
        <translation>The program did not start after the update</translation>
    </message>
    <message>
        <source>连接服务器…</source>
        <translation>Connecting to the server…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在下载更新</source>
        <translation>Downloading the update</translation>
    </message>
    <message>
        <source>剩余时间约 %1 秒</source>
        <translation>About %1 s left</translation>
    </message>
    <message>
        <source>正在下载…</source>
        <translation>Downloading…</translation>
    </message>
</context>
<context>
    <name>UpdatePromptDialog</name>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>发现新版本 %1</source>
        <translation>New version %1 found</translation>
    </message>
    <message>
        <source>更新会下载到本地，校验通过后自动安装。</source>
        <translation>The update is downloaded to this computer and installed automatically once it has been verified.</translation>
    </message>
    <message>
        <source>查看更新内容</source>
        <translation>Show what is new</translation>
    </message>
    <message>
        <source>收起更新内容</source>
        <translation>Hide what is new</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>跳过此版本</source>
        <translation>Skip this version</translation>
    </message>
    <message>
        <source>稍后</source>
        <translation>Later</translation>
    </message>
</context>
<context>
    <name>SaverStore</name>
    <message>
        <source>网络请求失败（HTTP %1）：%2</source>
        <translation>Network request failed (HTTP %1): %2</translation>
    </message>
    <message>
        <source>创建目录失败：%1</source>
        <translation>Failed to create the directory: %1</translation>
    </message>
    <message>
        <source>写入文件失败：%1</source>
        <translation>Failed to write the file: %1</translation>
    </message>
    <message>
        <source>文件大小不对：%1</source>
        <translation>Unexpected file size: %1</translation>
    </message>
    <message>
        <source>校验失败（文件被改动过）：%1</source>
        <translation>Checksum failed (the file was modified): %1</translation>
    </message>
    <message>
        <source>下载完成但缺少入口文件：%1</source>
        <translation>Download finished but the entry file is missing: %1</translation>
    </message>
    <message>
        <source>资源清单解析失败：%1</source>
        <translation>Failed to parse the resource manifest: %1</translation>
    </message>
    <message>
        <source>资源清单里没有可用的屏保</source>
        <translation>The resource manifest contains no usable glimra</translation>
    </message>
    <message>
        <source>替换旧屏保失败：%1</source>
        <translation>Failed to replace the old glimra: %1</translation>
    </message>
    <message>
        <source>安装屏保失败：%1</source>
        <translation>Failed to install the glimra: %1</translation>
    </message>
    <message>
        <source>版本清单解析失败：%1</source>
        <translation>Failed to parse the version manifest: %1</translation>
    </message>
    <message>
        <source>版本清单里没有 version 字段</source>
        <translation>The version manifest has no version field</translation>
    </message>
    <message>
        <source>下载大小不对（%1 != %2）</source>
        <translation>Unexpected download size (%1 != %2)</translation>
    </message>
    <message>
        <source>校验失败（屏保程序被改动过）</source>
        <translation>Checksum failed (the glimra program was modified)</translation>
    </message>
    <message>
        <source>版本清单里的 sha256 无效</source>
        <translation>The version manifest has no valid sha256</translation>
    </message>
    <message>
        <source>下载的文件不是屏保程序</source>
        <translation>The downloaded file is not a glimra program</translation>
    </message>
    <message>
        <source>替换屏保程序失败：文件可能正在运行，请关闭屏保预览后重试（错误码 %1）</source>
        <translation>Failed to replace the glimra program: the file may be in use. Close the glimra preview and try again (error %1)</translation>
    </message>
</context>
<context>
    <name>ThemeStore</name>
    <message>
        <source>网络请求失败（HTTP %1）：%2</source>
        <translation>Network request failed (HTTP %1): %2</translation>
    </message>
    <message>
        <source>创建目录失败：%1</source>
        <translation>Failed to create the directory: %1</translation>
    </message>
    <message>
        <source>写入文件失败：%1</source>
        <translation>Failed to write the file: %1</translation>
    </message>
    <message>
        <source>文件大小不对：%1</source>
        <translation>Unexpected file size: %1</translation>
    </message>
    <message>
        <source>校验失败（文件被改动过）：%1</source>
        <translation>Checksum failed (the file was modified): %1</translation>
    </message>
    <message>
        <source>下载完成但缺少入口文件：%1</source>
        <translation>Download finished but the entry file is missing: %1</translation>
    </message>
    <message>
        <source>主题清单解析失败：%1</source>
        <translation>Failed to parse the theme list: %1</translation>
    </message>
    <message>
        <source>主题清单里没有可用的主题</source>
        <translation>No themes available in the list</translation>
    </message>
    <message>
        <source>替换旧主题失败：%1</source>
        <translation>Failed to replace the old theme: %1</translation>
    </message>
    <message>
        <source>安装主题失败：%1</source>
        <translation>Failed to install theme: %1</translation>
    </message>
</context>
<context>
    <name>BoxSettingsDlg</name>
    <message>
        <source>透明度</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>粗细</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>背景色与外框</source>
        <translation>Background &amp; Border</translation>
    </message>
    <message>
        <source>背景色</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>外框</source>
        <translation>Border</translation>
    </message>
    <message>
        <source>暂无封面</source>
        <translation>No cover yet</translation>
    </message>
    <message>
        <source>在线主题：选一套下载后会自动应用；已下载的可「更新」到新版本。</source>
        <translation>Online themes: pick one to download and apply; downloaded ones can be updated.</translation>
    </message>
    <message>
        <source>刷新列表</source>
        <translation>Refresh list</translation>
    </message>
    <message>
        <source>下载并使用</source>
        <translation>Download and use</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>打开主题目录</source>
        <translation>Open theme folder</translation>
    </message>
    <message>
        <source>正在获取在线主题列表…</source>
        <translation>Fetching online themes...</translation>
    </message>
    <message>
        <source>获取失败：%1</source>
        <translation>Failed to fetch: %1</translation>
    </message>
    <message>
        <source>有 %1 套主题可更新，选中后点「更新」。</source>
        <translation>%1 theme(s) can be updated; select one and click Update.</translation>
    </message>
    <message>
        <source>使用中</source>
        <translation>In use</translation>
    </message>
    <message>
        <source>已下载</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>未下载</source>
        <translation>Not downloaded</translation>
    </message>
    <message>
        <source>可更新，点「更新」获取新版本</source>
        <translation>Update available - click Update to get the new version</translation>
    </message>
    <message>
        <source>状态：%1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <source>线上版本：%1</source>
        <translation>Online version: %1</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>正在下载「%1」…</source>
        <translation>Downloading "%1"...</translation>
    </message>
    <message>
        <source>正在下载「%1」… %2/%3</source>
        <translation>Downloading "%1"... %2/%3</translation>
    </message>
    <message>
        <source>下载失败：%1</source>
        <translation>Download failed: %1</translation>
    </message>
    <message>
        <source>已下载并应用主题「%1」。</source>
        <translation>Downloaded and applied theme "%1".</translation>
    </message>
    <message>
        <source>已应用主题「%1」。</source>
        <translation>Applied theme "%1".</translation>
    </message>
    <message>
        <source>切换主题失败：%1</source>
        <translation>Failed to switch theme: %1</translation>
    </message>
    <message>
        <source>删除主题</source>
        <translation>Remove theme</translation>
    </message>
    <message>
        <source>删除本机上的「%1」？
不会影响线上资源，之后还能重新下载。</source>
        <translation>Delete "%1" from this PC?
The online copy is not affected; it can be downloaded again later.</translation>
    </message>
    <message>
        <source>已删除主题「%1」。</source>
        <translation>Removed theme "%1".</translation>
    </message>
    <message>
        <source>删除失败：%1</source>
        <translation>Remove failed: %1</translation>
    </message>
    <message>
        <source>目录被占用或没有写入权限</source>
        <translation>The folder is in use or not writable</translation>
    </message>
    <message>
        <source>动态壁纸</source>
        <translation>Dynamic Wallpaper</translation>
    </message>
    <message>
        <source>动态壁纸需要 GPU 壁纸层，当前进程还是 CPU 绘制模式。

现在重启Dovrel吗？（重启后设置生效）</source>
        <translation>Dynamic wallpaper needs the GPU wallpaper layer; this process is still using CPU drawing.

Restart Dovrel now? (The setting takes effect after restart)</translation>
    </message>
</context>
<context>
    <name>FileTypesPage</name>
    <message>
        <source>「整理到盒子」按这张表分组；表里没有的扩展名归到「其它」。点行尾「编辑」增删扩展名，点「添加」新建分组，改完点「保存」立刻生效。</source>
        <translation>"Tidy Desktop" groups icons by this table; extensions not listed go to Other. Use Edit on a row to add or remove extensions, Add to create a new group, then Save to apply immediately.</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>扩展名</source>
        <translation>Extension</translation>
    </message>
    <message>
        <source>动作</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>（还没有，点「编辑」添加）</source>
        <translation>(empty - click Edit to add)</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>添加分组</source>
        <translation>Add group</translation>
    </message>
    <message>
        <source>新分组的名称</source>
        <translation>Name of the new group</translation>
    </message>
    <message>
        <source>已经有同名分组了。</source>
        <translation>A group with this name already exists.</translation>
    </message>
    <message>
        <source>已添加分组「%1」，点它的「编辑」添加扩展名，然后点「保存」。</source>
        <translation>Group "%1" added. Click Edit on it to add extensions, then Save.</translation>
    </message>
    <message>
        <source>已删除分组，点「保存」生效。</source>
        <translation>Group deleted. Click Save to apply.</translation>
    </message>
    <message>
        <source>分组名称不能为空。</source>
        <translation>Group name cannot be empty.</translation>
    </message>
    <message>
        <source>有未保存的修改，点「保存」生效。</source>
        <translation>You have unsaved changes. Click Save to apply.</translation>
    </message>
    <message>
        <source>已保存 %1 条，下次「整理到盒子」就按新表分组。</source>
        <translation>Saved %1 entries. Tidy Desktop will use the new table next time.</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Failed to save: %1</translation>
    </message>
    <message>
        <source>编辑分组「%1」</source>
        <translation>Edit group "%1"</translation>
    </message>
    <message>
        <source>分组名称:</source>
        <translation>Group name:</translation>
    </message>
    <message>
        <source>内置分组不能改名</source>
        <translation>Built-in groups cannot be renamed</translation>
    </message>
    <message>
        <source>一行一个扩展名；也可以一次粘贴多个（空格/逗号分隔），不带点也行。</source>
        <translation>One extension per line; you can also paste several at once (space or comma separated). A leading dot is optional.</translation>
    </message>
    <message>
        <source>输入扩展名，比如 md 或 .md</source>
        <translation>Enter an extension, e.g. md or .md</translation>
    </message>
    <message>
        <source>删除选中</source>
        <translation>Remove selected</translation>
    </message>
    <message>
        <source>删除分组</source>
        <translation>Delete group</translation>
    </message>
    <message>
        <source>删除这个分组和它的扩展名？

已经整理到盒子里的文件不受影响。</source>
        <translation>Delete this group and its extensions?

Files already arranged into boxes are not affected.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>WallpaperPageStandIn</name>
    <message>
        <source>壁纸</source>
        <translation>Wallpaper</translation>
    </message>
</context>
</TS>
