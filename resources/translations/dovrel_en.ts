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
    <name>DVDesktopWindow</name>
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
        <source>自动排列图标</source>
        <translation>Auto arrange icons</translation>
    </message>
    <message>
        <source>双击隐藏桌面图标</source>
        <translation>Double-click to hide desktop icons</translation>
    </message>
    <message>
        <source>排列方式</source>
        <translation>Arrange by</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>项目类型</source>
        <translation>Item type</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>Date modified</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>打开失败</source>
        <translation>Failed to open</translation>
    </message>
    <message>
        <source>无法启动「%1」。

可能是文件已被移动或删除，或者该程序自身启动失败。
可以到资源管理器里双击同一个快捷方式确认一下。</source>
        <translation>Could not start &quot;%1&quot;.

It may have been moved or deleted, or the program itself failed to start.
Try double-clicking the same shortcut in File Explorer.</translation>
    </message>
    <message>
        <source>显示桌面图标</source>
        <translation>Show desktop icons</translation>
    </message>
    <message>
        <source>此位置已含同名文件</source>
        <translation>A file with the same name already exists here</translation>
    </message>
    <message>
        <source>重命名失败，文件可能正在被其它程序占用</source>
        <translation>Rename failed. The file may be in use by another program.</translation>
    </message>
    <message>
        <source>正在复制...</source>
        <translation>Copying...</translation>
    </message>
    <message>
        <source>正在复制 </source>
        <translation>Copying </translation>
    </message>
    <message>
        <source>到 </source>
        <translation>to </translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>未命名</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>以下文件未能粘贴：
%1</source>
        <translation>These files could not be pasted:
%1</translation>
    </message>
    <message>
        <source>确定要永久删除这 %1 个项目吗？此操作无法撤销。</source>
        <translation>Permanently delete these %1 items? This cannot be undone.</translation>
    </message>
</context>
<context>
    <name>DesktopMenu</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>加为待办</source>
        <translation>Add to to-do list</translation>
    </message>
    <message>
        <source>待办清单</source>
        <translation>To-do list</translation>
    </message>
    <message>
        <source>已加入 %1 条待办。</source>
        <translation>Added %1 to-do item(s).</translation>
    </message>
    <message>
        <source>已关闭的便签</source>
        <translation>Closed notes</translation>
    </message>
    <message>
        <source>(无标题便签)</source>
        <translation>(Untitled note)</translation>
    </message>
    <message>
        <source>文本文档</source>
        <translation>Text Document</translation>
    </message>
    <message>
        <source>整理到盒子</source>
        <translation>Tidy icons into boxes</translation>
    </message>
    <message>
        <source>工具箱</source>
        <translation>Toolbox</translation>
    </message>
    <message>
        <source>新建盒子</source>
        <translation>New box</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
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
        <source>自动排列图标</source>
        <translation>Auto arrange icons</translation>
    </message>
    <message>
        <source>双击隐藏桌面图标</source>
        <translation>Double-click to hide desktop icons</translation>
    </message>
    <message>
        <source>排列方式</source>
        <translation>Arrange by</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>项目类型</source>
        <translation>Item type</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>Date modified</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>新建文件夹</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>反馈问题</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>设置中心</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>显示更多选项</source>
        <translation>Show more options</translation>
    </message>
</context>
<context>
    <name>ShellBackgroundMenu</name>
    <message>
        <source>查看(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>大图标(&amp;R)</source>
        <translation>La&amp;rge icons</translation>
    </message>
    <message>
        <source>中等图标(&amp;M)</source>
        <translation>&amp;Medium icons</translation>
    </message>
    <message>
        <source>小图标(&amp;N)</source>
        <translation>Small ico&amp;ns</translation>
    </message>
    <message>
        <source>自动排列图标(&amp;A)</source>
        <translation>&amp;Auto arrange icons</translation>
    </message>
    <message>
        <source>将图标与网格对齐(&amp;I)</source>
        <translation>Al&amp;ign icons to grid</translation>
    </message>
    <message>
        <source>排序方式(&amp;O)</source>
        <translation>S&amp;ort by</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>项目类型</source>
        <translation>Item type</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>Date modified</translation>
    </message>
    <message>
        <source>刷新(&amp;E)</source>
        <translation>R&amp;efresh</translation>
    </message>
</context>
</TS>
