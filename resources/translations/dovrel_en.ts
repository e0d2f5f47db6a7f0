<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>BaseGridItem</name>
    <message>
        <source>快捷方式指向的“%1”已不存在，可能已被移动或删除。</source>
        <translation>"%1", which the shortcut points to, no longer exists; it may have been moved or deleted.</translation>
    </message>
    <message>
        <source>找不到快捷方式要启动的程序“%1”：它没有安装，或者不在程序搜索路径（PATH）里。</source>
        <translation>The program "%1" that the shortcut starts was not found: it is not installed, or not on the program search path (PATH).</translation>
    </message>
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
请从文件管理器双击运行本程序。</source>
        <translation>Cannot attach to the system desktop; the program cannot work.

The current process lacks the rights to do so (low integrity or sandboxed start).
Please start the program by double-clicking it in the file manager.</translation>
    </message>
</context>
<context>
    <name>DVDesktopWindow</name>
    <message>
        <source>原因不明</source>
        <translation>reason unknown</translation>
    </message>
    <message>
        <source>无法打开「%1」。

%2</source>
        <translation>Could not open "%1".

%2</translation>
    </message>
    <message>
        <source>格子</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>待办</source>
        <translation>To-do</translation>
    </message>
    <message>
        <source>没有已关闭的便签</source>
        <translation>No closed notes</translation>
    </message>
    <message>
        <source>已更新到新版本，当前版本 %1。</source>
        <translation>Updated to the new version. Current version: %1.</translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>Update complete</translation>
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
可以到文件管理器里双击同一个快捷方式确认一下。</source>
        <translation>Could not start "%1".

It may have been moved or deleted, or the program itself failed to start.
Try double-clicking the same shortcut in the file manager.</translation>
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
        <source>移动到 </source>
        <translation>Move to </translation>
    </message>
    <message>
        <source>复制到 </source>
        <translation>Copy to </translation>
    </message>
    <message>
        <source>在桌面 </source>
        <translation>On desktop </translation>
    </message>
    <message>
        <source>此处</source>
        <translation>here</translation>
    </message>
    <message>
        <source>桌面</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>创建链接</source>
        <translation>Create shortcut</translation>
    </message>
    <message>
        <source>回收站</source>
        <translation>Recycle Bin</translation>
    </message>
    <message>
        <source>用 </source>
        <translation>Open </translation>
    </message>
    <message>
        <source> 打开</source>
        <translation> with</translation>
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
        <source>以文件形式复制，可粘贴到文件管理器</source>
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
        <source>文本文档</source>
        <translation>Text Document</translation>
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
    <name>DesktopShortcut</name>
    <message>
        <source>写快捷方式文件失败</source>
        <translation>Failed to write the shortcut file</translation>
    </message>
    <message>
        <source>桌面目录 %1 不存在且无法创建</source>
        <translation>The desktop folder %1 does not exist and cannot be created</translation>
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
    <name>SingleInstance</name>
    <message>
        <source>Dovrel 已在运行（进程 %1），但它没有响应，所以这次启动没有打开窗口。
结束该进程后再启动 Dovrel 即可。</source>
        <translation>Dovrel is already running (process %1) but does not answer, so this start opened no window.
End that process, then start Dovrel again.</translation>
    </message>
    <message>
        <source>Dovrel 已在运行（进程 %1），但这次启动的请求无法交给它：它没有可接收消息的命令通道，所以这次启动没有打开窗口。
结束该进程后再启动 Dovrel 即可。</source>
        <translation>Dovrel is already running (process %1) but cannot be handed this start&apos;s request: it has no command channel to take messages, so this start opened no window.
End that process, then start Dovrel again.</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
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
    <name>LayoutFiles</name>
    <message>
        <source>文件 %1 无法读取，已移到 %2 保留原内容，程序改用默认内容。</source>
        <translation>The file %1 could not be read; it was moved to %2 with its content kept, and defaults are used instead.</translation>
    </message>
    <message>
        <source>文件 %1 是符号链接，程序不跟随链接读取，已移到 %2 保留原链接，程序改用默认内容。</source>
        <translation>The file %1 is a symbolic link, which the program does not follow; the link was moved to %2 as it is, and defaults are used instead.</translation>
    </message>
</context>
<context>
    <name>DataConfig</name>
    <message>
        <source>设置文件 %1 无法读取，已移到 %2 保留原内容，设置已恢复为默认。</source>
        <translation>The settings file %1 could not be read; it was moved to %2 with its content kept, and the settings are back to their defaults.</translation>
    </message>
</context>
<context>
    <name>UserNotices</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>UserDatabase</name>
    <message>
        <source>数据库文件已损坏。</source>
        <translation>The database file is damaged.</translation>
    </message>
    <message>
        <source>无法打开数据库文件。</source>
        <translation>The database file cannot be opened.</translation>
    </message>
    <message>
        <source>打开用户数据数据库失败</source>
        <translation>Cannot open the user data database</translation>
    </message>
    <message>
        <source>用户数据数据库由更新版本的程序创建，请升级后再打开</source>
        <translation>The user data database was created by a newer version of the program; please upgrade before opening it.</translation>
    </message>
    <message>
        <source>用户数据数据库由更新版本的程序创建，请升级后再打开。</source>
        <translation>The user data database was created by a newer version of the program; please upgrade before opening it.</translation>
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
    <message>
        <source>用户数据库 %1 不是普通文件，已保持原样；本次运行便签与待办不可用。</source>
        <translation>The user database %1 is not a regular file and was left as it is; notes and to-dos are unavailable for this run.</translation>
    </message>
    <message>
        <source>用户数据库已损坏，且无法移到一旁</source>
        <translation>The user database is damaged and could not be moved aside</translation>
    </message>
    <message>
        <source>用户数据库已损坏，原文件已移到 %1，已新建空数据库。</source>
        <translation>The user database was damaged; the original file was moved to %1 and a new empty database was made.</translation>
    </message>
    <message>
        <source>文件 %1 未作改动；本次运行便签与待办不可用。</source>
        <translation>The file %1 was not changed; notes and to-dos are unavailable for this run.</translation>
    </message>
</context>
<context>
    <name>WallpaperConfig</name>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
<context>
    <name>WallpaperMonitorMap</name>
    <message>
        <source>没有检测到显示器</source>
        <translation>No monitors detected</translation>
    </message>
</context>
<context>
    <name>WallpaperPage</name>
    <message>
        <source>显示器</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>点一个显示器切换要设置哪一块</source>
        <translation>Click a monitor to choose which one to configure</translation>
    </message>
    <message>
        <source>每块屏可以单独设置</source>
        <translation>Each monitor can be configured separately</translation>
    </message>
    <message>
        <source>壁纸</source>
        <translation>Wallpaper</translation>
    </message>
    <message>
        <source>静态壁纸（轮播）</source>
        <translation>Static wallpaper (slideshow)</translation>
    </message>
    <message>
        <source>动态壁纸（视频）</source>
        <translation>Dynamic wallpaper (video)</translation>
    </message>
    <message>
        <source>跟随 Windows 壁纸</source>
        <translation>Use the Windows wallpaper</translation>
    </message>
    <message>
        <source>每</source>
        <translation>Every</translation>
    </message>
    <message>
        <source>分钟切换</source>
        <translation>min</translation>
    </message>
    <message>
        <source>随机顺序</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>应用到所有显示器</source>
        <translation>Apply to All Monitors</translation>
    </message>
    <message>
        <source>添加图片…</source>
        <translation>Add Images…</translation>
    </message>
    <message>
        <source>添加文件夹…</source>
        <translation>Add Folder…</translation>
    </message>
    <message>
        <source>移除选中</source>
        <translation>Remove Selected</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>选择视频…</source>
        <translation>Choose Video…</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>改用静态壁纸</source>
        <translation>Use Static Wallpaper</translation>
    </message>
    <message>
        <source>跟随 Windows</source>
        <translation>Use Windows Wallpaper</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>暗化</source>
        <translation>Dim</translation>
    </message>
    <message>
        <source>模糊</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>对所有显示器生效。</source>
        <translation>Applies to all monitors.</translation>
    </message>
    <message>
        <source>纯色</source>
        <translation>Solid color</translation>
    </message>
    <message>
        <source>渐变</source>
        <translation>Gradient</translation>
    </message>
    <message>
        <source>这块屏用的是旧版的「%1」设置，界面里已经不再提供编辑；可以换成静态壁纸，或者改成跟随 Windows。</source>
        <translation>This monitor uses the legacy "%1" setting, which can no longer be edited here. You can switch to a static wallpaper or follow Windows.</translation>
    </message>
    <message>
        <source>还没有图片：点「添加图片…」或「添加文件夹…」。列表为空时这块屏显示 Windows 壁纸。</source>
        <translation>No images yet. Use "Add Images…" or "Add Folder…". While the list is empty this monitor shows the Windows wallpaper.</translation>
    </message>
    <message>
        <source>共 %1 项；文件夹里新加的图片会自动参与轮播。</source>
        <translation>%1 item(s); images added to folders join the slideshow automatically.</translation>
    </message>
    <message>
        <source>(未选择)</source>
        <translation>(not set)</translation>
    </message>
    <message>
        <source>视频壁纸需要 GPU 壁纸层；第一次启用要重启一次Dovrel，之后切换即时生效。多块屏用不同视频时，解码器会按视频数量增加。</source>
        <translation>Video wallpaper needs the GPU wallpaper layer; the first time you enable it Dovrel restarts once. After that, switching is instant. Using different videos on multiple monitors adds one decoder per video.</translation>
    </message>
    <message>
        <source>没有选中显示器</source>
        <translation>No monitor selected</translation>
    </message>
    <message>
        <source>显示器 %1</source>
        <translation>Monitor %1</translation>
    </message>
    <message>
        <source>静态壁纸</source>
        <translation>Static wallpaper</translation>
    </message>
    <message>
        <source>动态壁纸</source>
        <translation>Dynamic wallpaper</translation>
    </message>
    <message>
        <source>旧版纯色/渐变</source>
        <translation>Legacy solid/gradient</translation>
    </message>
    <message>
        <source>当前屏幕：跟随 Windows 壁纸。</source>
        <translation>This monitor: Windows wallpaper.</translation>
    </message>
    <message>
        <source>当前屏幕：静态壁纸，%1 张图，每 %2 分钟切换%3。</source>
        <translation>This monitor: static wallpaper, %1 image(s), changes every %2 min%3.</translation>
    </message>
    <message>
        <source>（随机顺序）</source>
        <translation> (shuffled)</translation>
    </message>
    <message>
        <source>当前屏幕：动态壁纸（还没选视频）。</source>
        <translation>This monitor: dynamic wallpaper (no video selected yet).</translation>
    </message>
    <message>
        <source>当前屏幕：动态壁纸「%1」。</source>
        <translation>This monitor: dynamic wallpaper "%1".</translation>
    </message>
    <message>
        <source>当前屏幕：旧版纯色/渐变（只读）。</source>
        <translation>This monitor: legacy solid/gradient (read-only).</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Failed to save: %1</translation>
    </message>
    <message>
        <source>添加图片</source>
        <translation>Add Images</translation>
    </message>
    <message>
        <source>图片 (*.jpg *.jpeg *.png *.bmp *.webp);;所有文件 (*.*)</source>
        <translation>Images (*.jpg *.jpeg *.png *.bmp *.webp);;All files (*.*)</translation>
    </message>
    <message>
        <source>添加图片文件夹</source>
        <translation>Add Image Folder</translation>
    </message>
    <message>
        <source>选择视频壁纸</source>
        <translation>Choose Video Wallpaper</translation>
    </message>
    <message>
        <source>视频文件 (*.mp4 *.m4v *.mov *.wmv *.avi);;所有文件 (*.*)</source>
        <translation>Video files (*.mp4 *.m4v *.mov *.wmv *.avi);;All files (*.*)</translation>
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
    <message>
        <source>周一</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>周二</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>周三</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>周四</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>周五</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>周六</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>周日</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>明天</source>
        <translation>Tomorrow</translation>
    </message>
    <message>
        <source>后天</source>
        <translation>In two days</translation>
    </message>
    <message>
        <source>昨天 %1</source>
        <translation>Yesterday %1</translation>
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
    <message>
        <source>资讯获取失败</source>
        <translation>Failed to load news</translation>
    </message>
    <message>
        <source>火</source>
        <translation>Hot</translation>
    </message>
    <message>
        <source>新</source>
        <translation>New</translation>
    </message>
</context>
<context>
    <name>DeskBoxList</name>
    <message>
        <source>无法打开「%1」。

%2</source>
        <translation>Could not open "%1".

%2</translation>
    </message>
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
可以到文件管理器里双击同一个快捷方式确认一下。</source>
        <translation>Cannot start "%1".

The file may have been moved or deleted, or the program itself failed to start.
Try double-clicking the same shortcut in the file manager to check.</translation>
    </message>
    <message>
        <source>此位置已含同名文件</source>
        <translation>An item with this name already exists here</translation>
    </message>
    <message>
        <source>重命名失败，文件可能正在被其它程序占用</source>
        <translation>Renaming failed. The file may be in use by another program</translation>
    </message>
    <message>
        <source>新建文件夹</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>加为待办</source>
        <translation>Add as to-do</translation>
    </message>
    <message>
        <source>待办清单</source>
        <translation>To-do list</translation>
    </message>
    <message>
        <source>已加入 %1 条待办。</source>
        <translation>Added %1 to-dos.</translation>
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
        <source>列表模式</source>
        <translation>List</translation>
    </message>
    <message>
        <source>排序方式</source>
        <translation>Sort by</translation>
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
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>文本文档</source>
        <translation>Text Document</translation>
    </message>
    <message>
        <source>移动到 </source>
        <translation>Move to </translation>
    </message>
    <message>
        <source>复制到 </source>
        <translation>Copy to </translation>
    </message>
    <message>
        <source>在盒子中 </source>
        <translation>In box </translation>
    </message>
    <message>
        <source>格子</source>
        <translation>grid</translation>
    </message>
    <message>
        <source>创建链接</source>
        <translation>Create shortcut</translation>
    </message>
    <message>
        <source>用 </source>
        <translation>Open </translation>
    </message>
    <message>
        <source> 打开</source>
        <translation> with</translation>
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
    <message>
        <source>格子</source>
        <translation>Grid</translation>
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
    <message>
        <source>新建格子 %1</source>
        <translation>New grid %1</translation>
    </message>
    <message>
        <source>整理到盒子</source>
        <translation>Tidy into box</translation>
    </message>
    <message>
        <source>新建格子</source>
        <translation>New grid</translation>
    </message>
    <message>
        <source>关联待办清单...</source>
        <translation>Link to-do list...</translation>
    </message>
    <message>
        <source>工具箱</source>
        <translation>Toolbox</translation>
    </message>
    <message>
        <source>设置中心</source>
        <translation>Settings center</translation>
    </message>
    <message>
        <source>图标将被还原到桌面，确定解散格子吗</source>
        <translation>The icons will go back to the desktop. Dissolve this grid?</translation>
    </message>
    <message>
        <source>此格子将被解散，确定解散格子吗</source>
        <translation>This grid will be dissolved. Dissolve it?</translation>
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
        <source>关联待办清单</source>
        <translation>Link to-do list</translation>
    </message>
    <message>
        <source>选择要关联到这个盒子的待办清单：</source>
        <translation>Choose the to-do list to link with this box:</translation>
    </message>
    <message>
        <source>%1 · 共 %2 项</source>
        <translation>%1 · %2 items</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>压缩</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>其它</source>
        <translation>Other</translation>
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
    <name>DeskTodoList</name>
    <message>
        <source>标记为未完成</source>
        <translation>Mark as open</translation>
    </message>
    <message>
        <source>标记为已完成</source>
        <translation>Mark as done</translation>
    </message>
    <message>
        <source>截止日期</source>
        <translation>Due date</translation>
    </message>
    <message>
        <source>优先级</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>取消关联文件</source>
        <translation>Unlink file</translation>
    </message>
    <message>
        <source>关联文件...</source>
        <translation>Link a file...</translation>
    </message>
    <message>
        <source>重复...</source>
        <translation>Repeat...</translation>
    </message>
    <message>
        <source>标签...</source>
        <translation>Tags...</translation>
    </message>
    <message>
        <source>添加子任务（已达 %1 层上限）</source>
        <translation>Add subtask (limit of %1 levels reached)</translation>
    </message>
    <message>
        <source>添加子任务</source>
        <translation>Add subtask</translation>
    </message>
    <message>
        <source>添加子任务（已达 %1 个上限）</source>
        <translation>Add subtask (limit of %1 reached)</translation>
    </message>
    <message>
        <source>备注...</source>
        <translation>Note...</translation>
    </message>
    <message>
        <source>删除任务</source>
        <translation>Delete task</translation>
    </message>
    <message>
        <source>新建标签...</source>
        <translation>New tag...</translation>
    </message>
    <message>
        <source>清除标签</source>
        <translation>Clear tags</translation>
    </message>
    <message>
        <source>删除标签...</source>
        <translation>Delete tag...</translation>
    </message>
    <message>
        <source>新建标签</source>
        <translation>New tag</translation>
    </message>
    <message>
        <source>标签名称</source>
        <translation>Tag name</translation>
    </message>
    <message>
        <source>删除标签</source>
        <translation>Delete tag</translation>
    </message>
    <message>
        <source>要删除的标签</source>
        <translation>Tag to delete</translation>
    </message>
    <message>
        <source>「%1」是内置标签，不能删除。</source>
        <translation>"%1" is a built-in tag and cannot be deleted.</translation>
    </message>
    <message>
        <source>最多支持 %1 层子任务（顶层任务算第 1 层）。

再深下去缩进太深，标题都被挤没了。</source>
        <translation>At most %1 levels of subtasks are supported (top-level tasks are level 1).

Any deeper and the indent would squeeze the titles away.</translation>
    </message>
    <message>
        <source>这个任务已经有 %1 个子任务了，最多 %2 个。

再多的话列表会被撑爆，要不拆成几个顶层任务？</source>
        <translation>This task already has %1 subtasks; at most %2 are allowed.

Any more would overflow the list. How about splitting it into several top-level tasks?</translation>
    </message>
    <message>
        <source>子任务标题</source>
        <translation>Subtask title</translation>
    </message>
    <message>
        <source>这个任务已经有 %1 个子任务了，还要继续加吗？</source>
        <translation>This task already has %1 subtasks. Add another?</translation>
    </message>
    <message>
        <source>子任务数量已达上限（%1 个）。</source>
        <translation>The number of subtasks has reached the limit (%1).</translation>
    </message>
    <message>
        <source>最多支持 %1 层子任务。</source>
        <translation>At most %1 levels of subtasks are supported.</translation>
    </message>
    <message>
        <source>任务备注</source>
        <translation>Task note</translation>
    </message>
    <message>
        <source>待办清单</source>
        <translation>To-do list</translation>
    </message>
    <message>
        <source>文件已不存在：
%1</source>
        <translation>The file no longer exists:
%1</translation>
    </message>
    <message>
        <source>关联的文件是一个程序或启动器：
%1

确定要运行它吗？</source>
        <translation>The linked file is a program or launcher:
%1

Run it?</translation>
    </message>
    <message>
        <source>选择要关联的文件</source>
        <translation>Choose a file to link</translation>
    </message>
    <message>
        <source>每 %1 %2</source>
        <translation>Every %1 %2</translation>
    </message>
    <message>
        <source>不重复：完成以后不会再自动生成新的任务。</source>
        <translation>No repeat: no new task is made after this one is done.</translation>
    </message>
    <message>
        <source>，一共 %1 次（含当前这条）</source>
        <translation>, %1 times in all (this one included)</translation>
    </message>
    <message>
        <source>，最后一条不晚于 %1</source>
        <translation>, the last one no later than %1</translation>
    </message>
    <message>
        <source>，一直重复</source>
        <translation>, forever</translation>
    </message>
    <message>
        <source>重复规则</source>
        <translation>Repeat rule</translation>
    </message>
    <message>
        <source>有子任务的任务不能设置重复。

重复任务每完成一次会重新生成一条，子任务不会跟着搬过去，下一轮父任务就变成空壳了。
要不把子任务拆成单独的顶层任务？</source>
        <translation>A task with subtasks cannot repeat.

Each time a repeating task is done a new one is made, and the subtasks do not move along, so the next parent task would be empty.
How about making the subtasks separate top-level tasks?</translation>
    </message>
    <message>
        <source>重复：</source>
        <translation>Repeat:</translation>
    </message>
    <message>
        <source>不重复</source>
        <translation>Does not repeat</translation>
    </message>
    <message>
        <source>每天</source>
        <translation>Every day</translation>
    </message>
    <message>
        <source>每个工作日</source>
        <translation>Every workday</translation>
    </message>
    <message>
        <source>每周</source>
        <translation>Every week</translation>
    </message>
    <message>
        <source>每月</source>
        <translation>Every month</translation>
    </message>
    <message>
        <source>每年</source>
        <translation>Every year</translation>
    </message>
    <message>
        <source>间隔：</source>
        <translation>Interval:</translation>
    </message>
    <message>
        <source>结束：</source>
        <translation>Ends:</translation>
    </message>
    <message>
        <source>一直重复</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>重复若干次</source>
        <translation>After a number of times</translation>
    </message>
    <message>
        <source>重复到某天</source>
        <translation>On a date</translation>
    </message>
    <message>
        <source>次数：</source>
        <translation>Times:</translation>
    </message>
    <message>
        <source>到：</source>
        <translation>Until:</translation>
    </message>
    <message>
        <source>整组按最晚的算（都还没设）</source>
        <translation>Whole group: the latest due date (none set yet)</translation>
    </message>
    <message>
        <source>整组按最晚的算：%1</source>
        <translation>Whole group: the latest due date: %1</translation>
    </message>
    <message>
        <source>继承自父任务：%1</source>
        <translation>Inherited from the parent task: %1</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>明天</source>
        <translation>Tomorrow</translation>
    </message>
    <message>
        <source>下周一</source>
        <translation>Next Monday</translation>
    </message>
    <message>
        <source>自定义…</source>
        <translation>Custom…</translation>
    </message>
    <message>
        <source>清除截止日期</source>
        <translation>Clear the due date</translation>
    </message>
    <message>
        <source>当前：%1</source>
        <translation>Current: %1</translation>
    </message>
    <message>
        <source>设置截止日期</source>
        <translation>Set the due date</translation>
    </message>
    <message>
        <source>+1 分钟</source>
        <translation>+1 minute</translation>
    </message>
    <message>
        <source>+10 分钟</source>
        <translation>+10 minutes</translation>
    </message>
    <message>
        <source>+1 小时</source>
        <translation>+1 hour</translation>
    </message>
    <message>
        <source>低</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>中</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>高</source>
        <translation>High</translation>
    </message>
    <message>
        <source>普通</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>优先级：%1</source>
        <translation>Priority: %1</translation>
    </message>
    <message>
        <source>重复：%1</source>
        <translation>Repeat: %1</translation>
    </message>
    <message>
        <source>截止：%1</source>
        <translation>Due: %1</translation>
    </message>
    <message>
        <source>（继承自父任务）</source>
        <translation> (inherited from the parent task)</translation>
    </message>
    <message>
        <source>标签：%1</source>
        <translation>Tags: %1</translation>
    </message>
    <message>
        <source>关联文件：%1</source>
        <translation>Linked file: %1</translation>
    </message>
    <message>
        <source>备注：%1</source>
        <translation>Note: %1</translation>
    </message>
    <message>
        <source>没有匹配的任务</source>
        <translation>No matching tasks</translation>
    </message>
    <message>
        <source>没有未完成的任务</source>
        <translation>No open tasks</translation>
    </message>
    <message>
        <source>没有已完成的任务</source>
        <translation>No completed tasks</translation>
    </message>
    <message>
        <source>还没有任务，在下面输入框添加</source>
        <translation>No tasks yet. Add one in the box below</translation>
    </message>
    <message>
        <source>归档到盒子「%1」</source>
        <translation>Archive to box "%1"</translation>
    </message>
    <message>
        <source>格子</source>
        <translation>Box</translation>
    </message>
    <message>
        <source>批量归档</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>已归档 %1 条任务，其中 %2 个文件放进盒子。</source>
        <translation>Archived %1 tasks; %2 files went into the box.</translation>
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
    <name>TodoRepeatText</name>
    <message>
        <source>天</source>
        <translation>days</translation>
    </message>
    <message>
        <source>个工作日</source>
        <translation>workdays</translation>
    </message>
    <message>
        <source>周</source>
        <translation>weeks</translation>
    </message>
    <message>
        <source>个月</source>
        <translation>months</translation>
    </message>
    <message>
        <source>年</source>
        <translation>years</translation>
    </message>
    <message>
        <source>次</source>
        <translation>times</translation>
    </message>
    <message>
        <source>不重复</source>
        <translation>Does not repeat</translation>
    </message>
    <message>
        <source>每天</source>
        <translation>Every day</translation>
    </message>
    <message>
        <source>每个工作日</source>
        <translation>Every workday</translation>
    </message>
    <message>
        <source>每周</source>
        <translation>Every week</translation>
    </message>
    <message>
        <source>每月</source>
        <translation>Every month</translation>
    </message>
    <message>
        <source>每年</source>
        <translation>Every year</translation>
    </message>
    <message>
        <source>每 %1 %2</source>
        <translation>Every %1 %2</translation>
    </message>
    <message>
        <source>，共 %1 次</source>
        <translation>, %1 times in all</translation>
    </message>
    <message>
        <source>，到 %1 止</source>
        <translation>, until %1</translation>
    </message>
</context>
<context>
    <name>DVTodoWindow</name>
    <message>
        <source>待办清单</source>
        <translation>To-do list</translation>
    </message>
    <message>
        <source>在本程序窗口内置顶</source>
        <translation>Keep on top of other windows</translation>
    </message>
    <message>
        <source>锁定后只能阅读</source>
        <translation>Lock: read only</translation>
    </message>
    <message>
        <source>关闭待办清单
内容会保留</source>
        <translation>Close the to-do list
Its contents are kept</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expand</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>新建清单</source>
        <translation>New list</translation>
    </message>
    <message>
        <source>截止日期颜色说明</source>
        <translation>What the due date colours mean</translation>
    </message>
    <message>
        <source>清单标签：点击切换清单，右键新建/重命名/删除，可拖动调整顺序</source>
        <translation>List tabs: click to switch lists, right-click to add, rename or delete, drag to reorder</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>搜索当前清单</source>
        <translation>Search this list</translation>
    </message>
    <message>
        <source>添加任务，回车确认</source>
        <translation>Add a task, press Enter</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>标签(%1)</source>
        <translation>Tags (%1)</translation>
    </message>
    <message>
        <source>有 %1 个任务已到期：%2</source>
        <translation>%1 tasks are due: %2</translation>
    </message>
    <message>
        <source>已逾期 —— 截止时间过了还没完成</source>
        <translation>Overdue: past the due time and not done</translation>
    </message>
    <message>
        <source>今天到期 —— 还没到点</source>
        <translation>Due today: not yet due</translation>
    </message>
    <message>
        <source>其它 —— 还没到期，或任务已经完成</source>
        <translation>Other: not yet due, or already done</translation>
    </message>
    <message>
        <source>透明度</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>还没有标签</source>
        <translation>No tags yet</translation>
    </message>
    <message>
        <source>清除筛选</source>
        <translation>Clear filter</translation>
    </message>
    <message>
        <source>已完成 %1 · 未完成 %2 · 共 %3</source>
        <translation>Done %1 · Open %2 · All %3</translation>
    </message>
    <message>
        <source>共 %1 个待办项（只算具体要做的事，分组不计入）</source>
        <translation>%1 to-do items in all (only actual tasks; groups are not counted)</translation>
    </message>
    <message>
        <source>完成度 %1%</source>
        <translation>Completed %1%</translation>
    </message>
    <message>
        <source>重命名清单</source>
        <translation>Rename list</translation>
    </message>
    <message>
        <source>关联盒子...</source>
        <translation>Link to box...</translation>
    </message>
    <message>
        <source>取消关联盒子</source>
        <translation>Unlink box</translation>
    </message>
    <message>
        <source>清单颜色</source>
        <translation>List colour</translation>
    </message>
    <message>
        <source>无颜色</source>
        <translation>No colour</translation>
    </message>
    <message>
        <source>导出清单...</source>
        <translation>Export list...</translation>
    </message>
    <message>
        <source>导入清单...</source>
        <translation>Import list...</translation>
    </message>
    <message>
        <source>删除清单</source>
        <translation>Delete list</translation>
    </message>
    <message>
        <source>清单名称</source>
        <translation>List name</translation>
    </message>
    <message>
        <source>删除清单「%1」？
清单里的任务会一起删除。</source>
        <translation>Delete the list "%1"?
Its tasks are deleted with it.</translation>
    </message>
    <message>
        <source>当前没有盒子可以关联。</source>
        <translation>There are no boxes to link to.</translation>
    </message>
    <message>
        <source>关联盒子</source>
        <translation>Link to box</translation>
    </message>
    <message>
        <source>选择这个清单要关联的盒子：</source>
        <translation>Choose the box to link this list to:</translation>
    </message>
    <message>
        <source>导出清单</source>
        <translation>Export list</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>写文件失败：%1</source>
        <translation>Could not write the file: %1</translation>
    </message>
    <message>
        <source>已导出到：%1</source>
        <translation>Exported to: %1</translation>
    </message>
    <message>
        <source>导入清单</source>
        <translation>Import list</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;Markdown (*.md);;所有文件 (*)</source>
        <translation>Text files (*.txt);;Markdown (*.md);;All files (*)</translation>
    </message>
    <message>
        <source>读文件失败：%1</source>
        <translation>Could not read the file: %1</translation>
    </message>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>橙色</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>青色</source>
        <translation>Teal</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>紫色</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>灰色</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>未完成 %1</source>
        <translation>Open %1</translation>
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
        <source>屏保的网页组件（Qt WebEngine）无法启动：它的数据文件夹无法创建或写入：
%1

请检查这个位置（例如是否被同名文件占用）。如果问题依旧，请重新安装 Qt WebEngine 软件包（libqt5webengine5 和 libqt5webenginewidgets5）。</source>
        <translation>The web component of the screen saver (Qt WebEngine) cannot start: its data folder cannot be created or written:
%1

Please check this location (for example, whether a file of the same name is in the way). If the problem remains, reinstall the Qt WebEngine packages (libqt5webengine5 and libqt5webenginewidgets5).</translation>
    </message>
    <message>
        <source>屏保无法创建网页视图。

Qt WebEngine 组件可能已损坏或不完整。请重新安装 Qt WebEngine 软件包（libqt5webengine5 和 libqt5webenginewidgets5）后再试。</source>
        <translation>The screen saver cannot create its web view.

The Qt WebEngine component may be damaged or incomplete. Please reinstall the Qt WebEngine packages (libqt5webengine5 and libqt5webenginewidgets5) and try again.</translation>
    </message>
    <message>
        <source>屏保页面无法显示：
%1

这个页面不存在、不是文件或无法读取。请在设置中心重新选择屏保。</source>
        <translation>The screen saver page cannot be shown:
%1

The page does not exist, is not a file or cannot be read. Please choose the screen saver again in the settings centre.</translation>
    </message>
    <message>
        <source>设置界面无法启动：屏保的网页组件（Qt WebEngine）无法运行。

请检查它的数据文件夹能否创建和写入：
%1

如果问题依旧，请重新安装 Qt WebEngine 软件包（libqt5webengine5 和 libqt5webenginewidgets5）。</source>
        <translation>The settings page cannot start: the web component of the screen saver (Qt WebEngine) cannot run.

Please check that its data folder can be created and written:
%1

If the problem remains, reinstall the Qt WebEngine packages (libqt5webengine5 and libqt5webenginewidgets5).</translation>
    </message>
</context>
<context>
    <name>BoxSettingsDlg</name>
    <message>
        <source>动态壁纸</source>
        <translation>Dynamic wallpaper</translation>
    </message>
    <message>
        <source>动态壁纸需要 GPU 壁纸层，当前进程还是 CPU 绘制模式。

现在重启Dovrel吗？（重启后设置生效）</source>
        <translation>Dynamic wallpapers need the GPU wallpaper layer, but this process is still drawing on the CPU.

Restart Dovrel now? (The setting takes effect after the restart.)</translation>
    </message>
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
        <source>请按带 Ctrl、Alt 或 Super 的组合键或功能键</source>
        <translation>Press a key with Ctrl, Alt or Super, or a function key</translation>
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
    <message>
        <source>无法连接主题服务器，暂时只能使用内置主题。请检查网络连接后点「刷新列表」重试。</source>
        <translation>Cannot reach the theme server; only the built-in theme is available for now. Check the network connection, then click &quot;Refresh list&quot; to try again.</translation>
    </message>
    <message>
        <source>默认主题（内置）</source>
        <translation>Default theme (built in)</translation>
    </message>
</context>
<context>
    <name>DeskSettingsDlg</name>
    <message>
        <source>正在迁移配置数据…</source>
        <translation>Moving the settings data…</translation>
    </message>
    <message>
        <source>正在取消迁移…</source>
        <translation>Cancelling the move…</translation>
    </message>
    <message>
        <source>正在迁移配置数据… 已复制 %1 / %2</source>
        <translation>Moving the settings data… %1 of %2 copied</translation>
    </message>
    <message>
        <source>已取消迁移：配置数据仍在原来的目录，新目录里没有留下任何内容。</source>
        <translation>The move was cancelled: the settings data is still in its old folder, and nothing was left in the new one.</translation>
    </message>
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
        <source>设置开机启动</source>
        <translation>Setting start at login</translation>
    </message>
    <message>
        <source>无法写入开机启动项</source>
        <translation>Cannot write the autostart entry</translation>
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
        <source>所选目录：%1</source>
        <translation>Chosen folder: %1</translation>
    </message>
    <message>
        <source>所选目录：%1（指向 %2）</source>
        <translation>Chosen folder: %1 (leads to %2)</translation>
    </message>
    <message>
        <source>当前配置目录：%1</source>
        <translation>Current data folder: %1</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Reason: %1</translation>
    </message>
    <message>
        <source>磁盘已满，无法把配置数据迁移到这里。请清理磁盘或换一个位置。</source>
        <translation>The disk is full: the configuration data cannot be moved here. Free some space or choose another place.</translation>
    </message>
    <message>
        <source>磁盘已满，放不下配置数据。</source>
        <translation>the disk is full, the configuration data does not fit.</translation>
    </message>
    <message>
        <source>无法读写目录。</source>
        <translation>the folder cannot be read or written.</translation>
    </message>
    <message>
        <source>目标目录：%1</source>
        <translation>Target folder: %1</translation>
    </message>
    <message>
        <source>正在复制：%1</source>
        <translation>While copying: %1</translation>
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
    <message>
        <source>修改这个设置需要 Dovrel 服务（以系统权限运行）。</source>
        <translation>Changing this setting needs the Dovrel service (it runs with system rights).</translation>
    </message>
    <message>
        <source>服务还没有安装。安装只需要一次管理员授权，装好以后这些系统设置就能直接改，不再弹 UAC。

现在安装服务并继续吗？</source>
        <translation>The service is not installed yet. Installing it takes one administrator authorisation; after that these system settings can be changed directly, without further UAC prompts.

Install the service now and continue?</translation>
    </message>
    <message>
        <source>安装服务</source>
        <translation>Install service</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>安装服务失败：%1</source>
        <translation>Failed to install the service: %1</translation>
    </message>
    <message>
        <source>服务已安装但还没启动，请稍后再试</source>
        <translation>The service is installed but has not started yet; please try again later</translation>
    </message>
    <message>
        <source>Dovrel 服务</source>
        <translation>Dovrel service</translation>
    </message>
    <message>
        <source>运行中。上面那些需要管理员权限的系统设置会交给它完成，不再弹 UAC。</source>
        <translation>Running. The system settings above that need administrator rights are carried out by it, without UAC prompts.</translation>
    </message>
    <message>
        <source>当前已以管理员身份运行，可以直接改上面的系统设置；安装服务后普通权限下也能改。</source>
        <translation>Running as administrator now: the system settings above can be changed directly; with the service installed they can also be changed with normal rights.</translation>
    </message>
    <message>
        <source>未安装。上面那些系统设置要写 HKLM/组策略，安装服务后无需管理员权限即可修改。</source>
        <translation>Not installed. The system settings above write to HKLM / group policy; with the service installed they can be changed without administrator rights.</translation>
    </message>
    <message>
        <source>卸载服务</source>
        <translation>Uninstall service</translation>
    </message>
    <message>
        <source>卸载服务失败：
%1</source>
        <translation>Failed to uninstall the service:
%1</translation>
    </message>
    <message>
        <source>安装服务失败：
%1</source>
        <translation>Failed to install the service:
%1</translation>
    </message>
    <message>
        <source>设置需要管理员权限</source>
        <translation>This setting needs administrator rights</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>允许不安全的来宾身份验证(无法访问局域网时可尝试启用)</source>
        <translation>Allow insecure guest logons (try this when the local network cannot be reached)</translation>
    </message>
    <message>
        <source>以管理员批准模式运行所有管理员(启用后不可自由拖放 重启后生效)</source>
        <translation>Admin Approval Mode for all admins (limits drag and drop; restart to apply)</translation>
    </message>
    <message>
        <source>启用经典右键菜单(需要重启文件管理器)</source>
        <translation>Enable the classic context menu (restart the file manager to apply)</translation>
    </message>
    <message>
        <source>调整远程桌面连接端口(默认：3389)</source>
        <translation>Change the remote desktop port (default: 3389)</translation>
    </message>
    <message>
        <source>启用 AMD Software : Adrenalin Edition 桌面右键菜单项</source>
        <translation>Enable the AMD Software : Adrenalin Edition desktop context-menu entry</translation>
    </message>
    <message>
        <source>允许空白密码账户通过网络远程登录(存在安全风险)</source>
        <translation>Allow accounts with blank passwords to log on over the network (a security risk)</translation>
    </message>
    <message>
        <source>修改失败：系统策略可能被域控或组策略锁定。</source>
        <translation>The change failed: the system policy may be locked by the domain controller or by group policy.</translation>
    </message>
    <message>
        <source>修改来宾身份验证设置</source>
        <translation>Change the guest logon setting</translation>
    </message>
    <message>
        <source>修改 UAC 设置</source>
        <translation>Change the UAC setting</translation>
    </message>
    <message>
        <source>修改空白密码限制</source>
        <translation>Change the blank-password restriction</translation>
    </message>
    <message>
        <source>修改经典右键菜单</source>
        <translation>Change the classic context menu</translation>
    </message>
    <message>
        <source>修改远程桌面端口</source>
        <translation>Change the remote desktop port</translation>
    </message>
    <message>
        <source>修改 AMD 桌面右键菜单</source>
        <translation>Change the AMD desktop context menu</translation>
    </message>
    <message>
        <source>没有检测到 AMD 的桌面右键菜单项（可能没装 AMD 显卡驱动）。</source>
        <translation>No AMD desktop context-menu entry was found (the AMD graphics driver may not be installed).</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>忽略此版本</source>
        <translation>Ignore this version</translation>
    </message>
    <message>
        <source>不再提示这个版本；等清单里出了新版本会重新提醒</source>
        <translation>Stop reminding me of this version; a newer version will be announced again</translation>
    </message>
    <message>
        <source>更新历史</source>
        <translation>Update history</translation>
    </message>
    <message>
        <source>版本 %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>让 Windows 桌面更整洁、更高效的桌面整理工具。</source>
        <translation>A desktop organiser that keeps the Windows desktop tidy and efficient.</translation>
    </message>
    <message>
        <source>© Dovrel 开发者。保留所有权利。</source>
        <translation>© The Dovrel developers. All rights reserved.</translation>
    </message>
    <message>
        <source>官方网站</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>用户协议</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>未找到更新程序 dvupdate.exe，请重新安装。</source>
        <translation>The updater dvupdate.exe was not found; please reinstall.</translation>
    </message>
    <message>
        <source>正在检查更新…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>检查更新失败，请稍后再试。</source>
        <translation>The update check failed; please try again later.</translation>
    </message>
    <message>
        <source>发现新版本：v%1</source>
        <translation>New version available: v%1</translation>
    </message>
    <message>
        <source>检查时间：%1</source>
        <translation>checked %1</translation>
    </message>
    <message>
        <source>已忽略 v%1 的更新提醒。</source>
        <translation>Reminders for v%1 are ignored.</translation>
    </message>
    <message>
        <source>当前已是最新版本(检查时间：%1)</source>
        <translation>You have the latest version (checked %1)</translation>
    </message>
    <message>
        <source>尚未检查过更新。</source>
        <translation>No update check yet.</translation>
    </message>
    <message>
        <source>立即更新 v%1</source>
        <translation>Update to v%1</translation>
    </message>
    <message>
        <source>恢复提醒</source>
        <translation>Remind me again</translation>
    </message>
    <message>
        <source>有新版本 v%1 可用</source>
        <translation>Version v%1 is available</translation>
    </message>
    <message>
        <source>暂无更新说明</source>
        <translation>No release notes</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>当前版本：%1</source>
        <translation>Current version: %1</translation>
    </message>
    <message>
        <source>列表里标「未安装」的版本比本机程序新，本机还没升级到那一版。</source>
        <translation>Versions marked “not installed” are newer than the program on this computer; it has not been updated to them yet.</translation>
    </message>
    <message>
        <source>暂无更新记录。</source>
        <translation>No update history yet.</translation>
    </message>
    <message>
        <source>（当前版本）</source>
        <translation> (current version)</translation>
    </message>
    <message>
        <source>（未安装）</source>
        <translation> (not installed)</translation>
    </message>
    <message>
        <source>启用屏保</source>
        <translation>Enable screen saver</translation>
    </message>
    <message>
        <source> 分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <source>等待时间:</source>
        <translation>Wait:</translation>
    </message>
    <message>
        <source>恢复时显示登录界面</source>
        <translation>On resume, display logon screen</translation>
    </message>
    <message>
        <source>保持显示器常亮</source>
        <translation>Keep the display on</translation>
    </message>
    <message>
        <source>屏保运行期间阻止显示器息屏和系统睡眠，适合展示、挂机场景。</source>
        <translation>Keeps the display and the system awake while the screen saver runs; good for showcases and unattended screens.</translation>
    </message>
    <message>
        <source>跳过锁屏界面，直接显示密码框</source>
        <translation>Skip the lock screen and show the password box directly</translation>
    </message>
    <message>
        <source>锁定后不再先显示锁屏壁纸页，省去一次点击。</source>
        <translation>After locking, the lock-screen picture is no longer shown first, saving one click.</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>留空 = 内置极光时钟页面</source>
        <translation>Empty = built-in aurora clock page</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>立即预览</source>
        <translation>Preview now</translation>
    </message>
    <message>
        <source>网页目录:</source>
        <translation>Web folder:</translation>
    </message>
    <message>
        <source>选择网页目录（里面要有 index.html）</source>
        <translation>Choose the web folder (it must contain index.html)</translation>
    </message>
    <message>
        <source>没有找到 Dovrel 屏保程序。</source>
        <translation>The Dovrel screen saver program was not found.</translation>
    </message>
    <message>
        <source>当前屏保的网页文件缺失：
%1

请重新选择并下载该屏保后再预览。</source>
        <translation>The web files of the current screen saver are missing:
%1

Please choose and download this screen saver again before previewing.</translation>
    </message>
    <message>
        <source>修改锁屏设置</source>
        <translation>Change the lock-screen setting</translation>
    </message>
    <message>
        <source>在线屏保</source>
        <translation>Online screen savers</translation>
    </message>
    <message>
        <source>选一个下载，屏保会自动切过去；已下载过的双击即可直接切换。「恢复内置」回到自带的极光时钟。</source>
        <translation>Download one and the screen saver switches to it; double-click a downloaded one to switch directly. "Restore built-in" goes back to the built-in aurora clock.</translation>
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
        <source>恢复内置</source>
        <translation>Restore built-in</translation>
    </message>
    <message>
        <source>屏保程序:</source>
        <translation>Screen saver program:</translation>
    </message>
    <message>
        <source>在线更新屏保程序（Glimra.scr），不需要重装整个程序。</source>
        <translation>Updates the screen saver program (Glimra.scr) online without reinstalling the whole program.</translation>
    </message>
    <message>
        <source>当前屏保文件缺失（%1），请重新下载选中的屏保。</source>
        <translation>The current screen saver files are missing (%1); please download the selected screen saver again.</translation>
    </message>
    <message>
        <source>正在获取在线屏保列表…</source>
        <translation>Fetching the online screen saver list…</translation>
    </message>
    <message>
        <source>获取失败：%1</source>
        <translation>Failed to fetch: %1</translation>
    </message>
    <message>
        <source>（使用中）</source>
        <translation> (in use)</translation>
    </message>
    <message>
        <source>（已下载）</source>
        <translation> (downloaded)</translation>
    </message>
    <message>
        <source>双击即可切换到这套屏保</source>
        <translation>Double-click to switch to this screen saver</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>正在下载「%1」…</source>
        <translation>Downloading "%1"…</translation>
    </message>
    <message>
        <source>正在下载「%1」… %2/%3</source>
        <translation>Downloading "%1"… %2/%3</translation>
    </message>
    <message>
        <source>下载失败：%1</source>
        <translation>Download failed: %1</translation>
    </message>
    <message>
        <source>已切换到「%1」，点「立即预览」看看效果。</source>
        <translation>Switched to "%1". Click "Preview now" to see it.</translation>
    </message>
    <message>
        <source>已恢复内置屏保页面。</source>
        <translation>The built-in screen saver page is restored.</translation>
    </message>
    <message>
        <source>未找到</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>%1（可更新到 %2）</source>
        <translation>%1 (update to %2 available)</translation>
    </message>
    <message>
        <source>屏保程序</source>
        <translation>Screen saver program</translation>
    </message>
    <message>
        <source>没找到屏保程序（Glimra.scr），请重新安装。</source>
        <translation>The screen saver program (Glimra.scr) was not found; please reinstall.</translation>
    </message>
    <message>
        <source>正在检查…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>屏保程序已更新到 %1。</source>
        <translation>The screen saver program was updated to %1.</translation>
    </message>
    <message>
        <source>已经是最新版本（%1）。</source>
        <translation>Already the latest version (%1).</translation>
    </message>
    <message>
        <source>检查更新失败：%1</source>
        <translation>Update check failed: %1</translation>
    </message>
    <message>
        <source>Dovrel 服务未运行</source>
        <translation>The Dovrel service is not running</translation>
    </message>
    <message>
        <source>在线屏保暂不可用</source>
        <translation>Online screen savers are not available yet</translation>
    </message>
    <message>
        <source>暂无封面</source>
        <translation>No cover yet</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>上次检查更新没有成功（可能是网络不通），请点击「检查更新」再试一次。</source>
        <translation>The last update check did not succeed (the network may be down). Click &quot;Check for updates&quot; to try again.</translation>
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
    <message>
        <source>未配置反馈服务地址</source>
        <translation>Feedback service is not configured</translation>
    </message>
    <message>
        <source>未找到更新程序 dvupdate.exe，请重新安装。</source>
        <translation>dvupdate.exe was not found. Please reinstall the program.</translation>
    </message>
    <message>
        <source>临时文件写入失败</source>
        <translation>Failed to write a temporary file</translation>
    </message>
    <message>
        <source>提交超时，请检查网络后重试</source>
        <translation>Submission timed out. Please check your network and try again.</translation>
    </message>
    <message>
        <source>提交进程异常退出</source>
        <translation>The submit process exited unexpectedly</translation>
    </message>
    <message>
        <source>更新器版本过旧（不支持反馈提交），请安装最新版本后重试</source>
        <translation>The updater is too old to submit feedback. Please install the latest version and try again.</translation>
    </message>
    <message>
        <source>网络不通，反馈没发出去</source>
        <translation>No network connection, the feedback was not sent</translation>
    </message>
    <message>
        <source>服务端拒绝了这次提交</source>
        <translation>The server rejected this submission</translation>
    </message>
    <message>
        <source>提交失败（错误码 %1）</source>
        <translation>Submission failed (error %1)</translation>
    </message>
    <message>
        <source>无法启动更新程序</source>
        <translation>Could not start the updater</translation>
    </message>
</context>
<context>
    <name>UpdateDialogs</name>
    <message>
        <source>下载完成，正在校验更新包…</source>
        <translation>Download finished, verifying the update package…</translation>
    </message>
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
    <name>DVGpuProbeWidget</name>
    <message>
        <source>GL 未初始化</source>
        <translation>GL not initialised</translation>
    </message>
</context>
<context>
    <name>GpuProbeRunModes</name>
    <message>
        <source>GL 画布</source>
        <translation>GL canvas</translation>
    </message>
    <message>
        <source>📁
图标 %1</source>
        <translation>📁
Icon %1</translation>
    </message>
    <message>
        <source>半透明面板&lt;br/&gt;应盖在 GL 上</source>
        <translation>Translucent panel&lt;br/&gt;should cover the GL</translation>
    </message>
    <message>
        <source>屏 %1 GL：%2 %3x%4</source>
        <translation>Screen %1 GL: %2 %3x%4</translation>
    </message>
    <message>
        <source>📁
屏%1 图标%2</source>
        <translation>📁
Screen %1 icon %2</translation>
    </message>
    <message>
        <source>屏 %1 的半透明面板</source>
        <translation>Translucent panel of screen %1</translation>
    </message>
    <message>
        <source>独立 host 屏 %1：%2</source>
        <translation>Separate host, screen %1: %2</translation>
    </message>
    <message>
        <source>📁
屏%1 host图标%2</source>
        <translation>📁
Screen %1 host icon %2</translation>
    </message>
    <message>
        <source>底层 GL 屏 %1</source>
        <translation>Bottom GL, screen %1</translation>
    </message>
    <message>
        <source>📁
overlay 屏%1 图标%2</source>
        <translation>📁
Overlay screen %1 icon %2</translation>
    </message>
    <message>
        <source>overlay 半透明面板（屏 %1）</source>
        <translation>Overlay translucent panel (screen %1)</translation>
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
        <source>找不到工具程序：%1</source>
        <translation>Tool program not found: %1</translation>
    </message>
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
<context>
    <name>ServiceClient</name>
    <message>
        <source>成功</source>
        <translation>Succeeded</translation>
    </message>
</context>
<context>
    <name>ServiceInstaller</name>
    <message>
        <source>找不到 %1，请确认它和主程序在同一目录</source>
        <translation>Cannot find %1; make sure it is in the same folder as the main program</translation>
    </message>
    <message>
        <source>找不到 %1</source>
        <translation>Cannot find %1</translation>
    </message>
    <message>
        <source>已取消（需要管理员权限才能安装服务）</source>
        <translation>Cancelled (installing the service needs administrator rights)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>启动安装程序失败：</source>
        <translation>Failed to start the installer: </translation>
    </message>
    <message>
        <source>启动卸载程序失败：</source>
        <translation>Failed to start the uninstaller: </translation>
    </message>
    <message>
        <source>安装失败：</source>
        <translation>Installation failed: </translation>
    </message>
    <message>
        <source>卸载失败：</source>
        <translation>Uninstallation failed: </translation>
    </message>
</context>
<context>
    <name>UpdateClient</name>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>未找到更新程序 dvupdate.exe，请重新安装。</source>
        <translation>The updater dvupdate.exe was not found; please reinstall.</translation>
    </message>
    <message>
        <source>发现新版本</source>
        <translation>New version available</translation>
    </message>
    <message>
        <source>新版本已可用，可在托盘菜单或设置中心「基本设置-更新」里升级。</source>
        <translation>A new version is available. Update it from the tray menu or Settings - General - Update.</translation>
    </message>
</context>
<context>
    <name>DVWeatherService</name>
    <message>
        <source>天气获取失败</source>
        <translation>Failed to fetch weather</translation>
    </message>
</context>
<context>
    <name>DVWeatherWindow</name>
    <message>
        <source>无法获取天气</source>
        <translation>Could not get the weather</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>正在获取天气…</source>
        <translation>Fetching weather…</translation>
    </message>
    <message>
        <source>获取失败，稍后重试</source>
        <translation>Failed to fetch, retrying later</translation>
    </message>
    <message>
        <source>正在刷新…</source>
        <translation>Refreshing…</translation>
    </message>
    <message>
        <source>切换城市…</source>
        <translation>Switch city…</translation>
    </message>
    <message>
        <source>立即刷新</source>
        <translation>Refresh now</translation>
    </message>
    <message>
        <source>透明度</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>天气动画</source>
        <translation>Weather animation</translation>
    </message>
    <message>
        <source>近期地震</source>
        <translation>Recent earthquakes</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expand</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>置顶</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>天气</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>更新于 %1</source>
        <translation>Updated at %1</translation>
    </message>
    <message>
        <source>中国天气网</source>
        <translation>China Weather</translation>
    </message>
    <message>
        <source>中国地震台网</source>
        <translation>China Earthquake Networks Center</translation>
    </message>
    <message>
        <source>静风</source>
        <translation>Calm</translation>
    </message>
    <message>
        <source>%1级</source>
        <translation>Force %1</translation>
    </message>
    <message>
        <source>%1 %2级</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>体感</source>
        <translation>Feels like</translation>
    </message>
    <message>
        <source>空气</source>
        <translation>Air</translation>
    </message>
    <message>
        <source>湿度 %1%</source>
        <translation>Humidity %1%</translation>
    </message>
    <message>
        <source>日出 %1</source>
        <translation>Rise %1</translation>
    </message>
    <message>
        <source>日落 %1</source>
        <translation>Set %1</translation>
    </message>
    <message>
        <source>正在获取天气</source>
        <translation>Fetching weather</translation>
    </message>
    <message>
        <source>现在</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>省内</source>
        <translation>In province</translation>
    </message>
    <message>
        <source>省内暂无地震记录</source>
        <translation>No recent quakes in your province</translation>
    </message>
    <message>
        <source>正在获取地震信息…</source>
        <translation>Loading earthquake data…</translation>
    </message>
    <message>
        <source>地震信息获取失败</source>
        <translation>Failed to load earthquake data</translation>
    </message>
    <message>
        <source>距本地 %1km</source>
        <translation>%1km from you</translation>
    </message>
    <message>
        <source>深 %1km</source>
        <translation>Depth %1km</translation>
    </message>
</context>
<context>
    <name>DVNewsService</name>
    <message>
        <source>资讯获取失败</source>
        <translation>Failed to load news</translation>
    </message>
</context>
<context>
    <name>DVNewsWindow</name>
    <message>
        <source>搜索百度…</source>
        <translation>Search Baidu…</translation>
    </message>
    <message>
        <source>正在获取资讯…</source>
        <translation>Loading news…</translation>
    </message>
    <message>
        <source>获取失败，稍后重试</source>
        <translation>Failed to fetch, retrying later</translation>
    </message>
    <message>
        <source>正在刷新…</source>
        <translation>Refreshing…</translation>
    </message>
    <message>
        <source>立即刷新</source>
        <translation>Refresh now</translation>
    </message>
    <message>
        <source>切换来源</source>
        <translation>Switch source</translation>
    </message>
    <message>
        <source>榜单</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>显示条数</source>
        <translation>Show items</translation>
    </message>
    <message>
        <source>%1 条</source>
        <translation>%1 items</translation>
    </message>
    <message>
        <source>透明度</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expand</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>置顶</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>热点资讯</source>
        <translation>Trending</translation>
    </message>
    <message>
        <source>暂无资讯</source>
        <translation>No news yet</translation>
    </message>
    <message>
        <source>更新于 %1 · %2 条</source>
        <translation>Updated %1 · %2 items</translation>
    </message>
    <message>
        <source>已切换到 %1</source>
        <translation>Switched to %1</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>DVWeatherManager</name>
    <message>
        <source>更换城市</source>
        <translation>Change city</translation>
    </message>
    <message>
        <source>输入城市名，例如：上海</source>
        <translation>Enter a city name, e.g. Shanghai</translation>
    </message>
    <message>
        <source>城市搜索失败</source>
        <translation>City search failed</translation>
    </message>
    <message>
        <source>没有找到「%1」</source>
        <translation>No city found for "%1"</translation>
    </message>
    <message>
        <source>添加城市…</source>
        <translation>Add city…</translation>
    </message>
    <message>
        <source>删除城市…</source>
        <translation>Delete city…</translation>
    </message>
    <message>
        <source>添加城市</source>
        <translation>Add city</translation>
    </message>
    <message>
        <source>最多只能添加 %1 个城市</source>
        <translation>You can add at most %1 cities</translation>
    </message>
    <message>
        <source>删除城市</source>
        <translation>Delete city</translation>
    </message>
    <message>
        <source>选择要删除的城市：</source>
        <translation>Select the city to delete:</translation>
    </message>
    <message>
        <source>确定删除「%1」吗？</source>
        <translation>Delete "%1"?</translation>
    </message>
    <message>
        <source>至少要保留一个城市</source>
        <translation>Keep at least one city</translation>
    </message>
</context>
<context>
    <name>DVTrayIcon</name>
    <message>
        <source>天气</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>设置中心</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>检查更新…</source>
        <translation>Check for updates…</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>UpdateToast</name>
    <message>
        <source>点击关闭</source>
        <translation>Click to close</translation>
    </message>
</context>
<context>
    <name>DVFeedbackQueue</name>
    <message>
        <source>无法创建反馈目录：%1</source>
        <translation>Unable to create the feedback folder: %1</translation>
    </message>
    <message>
        <source>反馈未提交</source>
        <translation>Feedback not submitted</translation>
    </message>
    <message>
        <source>本地保存失败：%1</source>
        <translation>Could not save it on this PC: %1</translation>
    </message>
    <message>
        <source>反馈已提交</source>
        <translation>Feedback sent</translation>
    </message>
    <message>
        <source>感谢你的反馈，我们已经收到。</source>
        <translation>Thanks for your feedback. We have received it.</translation>
    </message>
    <message>
        <source>反馈暂未发出</source>
        <translation>Feedback not sent yet</translation>
    </message>
    <message>
        <source>内容已保存在本机，每天会自动重试。
原因：%1
位置：%2</source>
        <translation>Your report is saved on this PC and will be retried once a day.
Reason: %1
Location: %2</translation>
    </message>
</context>
<context>
    <name>DlgQuit</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Dovrel</source>
        <translation>Dovrel</translation>
    </message>
    <message>
        <source>确定退出Dovrel</source>
        <translation>Quit Dovrel?</translation>
    </message>
    <message>
        <source>整洁的桌面，便签、天气和热点资讯等功能都将无法使用</source>
        <translation>The tidy desktop, notes, weather, news and the other features will stop working</translation>
    </message>
    <message>
        <source>设置开机自启</source>
        <translation>Start with the system</translation>
    </message>
    <message>
        <source>不再显示</source>
        <translation>Do not show again</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FeedbackDlg</name>
    <message>
        <source>反馈问题</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>请描述您遇到的问题或建议</source>
        <translation>Please describe the issue or suggestion you encountered</translation>
    </message>
    <message>
        <source>问题反馈</source>
        <translation>Issue</translation>
    </message>
    <message>
        <source>功能建议</source>
        <translation>Suggestion</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>选填，便于回访（例如邮箱）</source>
        <translation>Optional. Helps us follow up (e.g., email)</translation>
    </message>
    <message>
        <source>反馈类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>联系方式</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>请输入问题描述（必填），例如：
  1. 操作步骤
  2. 期望结果
  3. 实际结果
  4. 出现频率</source>
        <translation>Please describe the issue (required), for example:
  1. Steps to reproduce
  2. Expected result
  3. Actual result
  4. Frequency</translation>
    </message>
    <message>
        <source>提交后窗口会立即关闭，内容在后台发送，结果用系统通知提醒；网络不通时先保存在本机，之后每天自动重试一次。</source>
        <translation>The window closes right after you submit and the report is sent in the background. A system notification tells you the result. If the network is unavailable it is kept on this PC and retried once a day.</translation>
    </message>
    <message>
        <source>附带诊断日志（提交时打包到配置目录 diag/bundles）</source>
        <translation>Attach diagnostic logs (packed into diag/bundles in the config folder on submit)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>提交</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>问题描述不能为空。</source>
        <translation>The description cannot be empty.</translation>
    </message>
</context>
<context>
    <name>SaverStore</name>
    <message>
        <source>无法连接服务器，请检查网络连接后重试。</source>
        <translation>Cannot reach the server. Please check the network connection and try again.</translation>
    </message>
    <message>
        <source>服务器返回错误（HTTP %1），请稍后重试。</source>
        <translation>The server answered with an error (HTTP %1). Please try again later.</translation>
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
        <source>文档不是 JSON 对象</source>
        <translation>the document is not a JSON object</translation>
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
        <source>无法连接服务器，请检查网络连接后重试。</source>
        <translation>Cannot reach the server. Please check the network connection and try again.</translation>
    </message>
    <message>
        <source>服务器返回错误（HTTP %1），请稍后重试。</source>
        <translation>The server answered with an error (HTTP %1). Please try again later.</translation>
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
        <source>文档不是 JSON 对象</source>
        <translation>the document is not a JSON object</translation>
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
        <translation>Background &amp;&amp; Border</translation>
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
<context>
    <name>CleanServiceOffer</name>
    <message>
        <source>安装并启动</source>
        <translation>Install and start</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CleanWindow</name>
    <message>
        <source>智能体数据</source>
        <translation>AI agents</translation>
    </message>
    <message>
        <source>豆包 / OpenCode / WorkBuddy 等；点「管理」查看占用和可清理项</source>
        <translation>Doubao / OpenCode / WorkBuddy ...; click "Manage" to see their space and what can be cleaned</translation>
    </message>
    <message>
        <source>需要启动Dovrel服务</source>
        <translation>The Dovrel service must be running</translation>
    </message>
    <message>
        <source>DISM 未发现可回收组件</source>
        <translation>DISM found no reclaimable components</translation>
    </message>
    <message>
        <source>DISM 无法分析可回收大小（错误 50），仍可尝试清理</source>
        <translation>DISM cannot analyse the reclaimable size (error 50); cleaning can still be tried</translation>
    </message>
    <message>
        <source>系统清理</source>
        <translation>System cleanup</translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation>Rescan</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>查看将删除的内容</source>
        <translation>Show what will be deleted</translation>
    </message>
    <message>
        <source>立即清理</source>
        <translation>Clean now</translation>
    </message>
    <message>
        <source>点开管理</source>
        <translation>Open to manage</translation>
    </message>
    <message>
        <source>待扫描</source>
        <translation>Not scanned</translation>
    </message>
    <message>
        <source>管理</source>
        <translation>Manage</translation>
    </message>
    <message>
        <source>扫描中…</source>
        <translation>Scanning…</translation>
    </message>
    <message>
        <source>已清理，正在刷新…</source>
        <translation>Cleaned, refreshing…</translation>
    </message>
    <message>
        <source>正在扫描…</source>
        <translation>Scanning…</translation>
    </message>
    <message>
        <source>需要服务</source>
        <translation>Needs service</translation>
    </message>
    <message>
        <source>大小未知</source>
        <translation>Size unknown</translation>
    </message>
    <message>
        <source>无需清理</source>
        <translation>Nothing to clean</translation>
    </message>
    <message>
        <source>已跳过</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>扫描未完成（超时）</source>
        <translation>Scan incomplete (timed out)</translation>
    </message>
    <message>
        <source>扫描已取消</source>
        <translation>Scan cancelled</translation>
    </message>
    <message>
        <source>扫描完成</source>
        <translation>Scan complete</translation>
    </message>
    <message>
        <source>正在清理…</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <source>组件存储已清理</source>
        <translation>Component store cleaned</translation>
    </message>
    <message>
        <source>已释放 %1</source>
        <translation>Freed %1</translation>
    </message>
    <message>
        <source>，还可释放约 %1</source>
        <translation>, about %1 more can be freed</translation>
    </message>
    <message>
        <source>可释放约 %1</source>
        <translation>About %1 can be freed</translation>
    </message>
    <message>
        <source>已选 %1 项，需要服务后才能统计</source>
        <translation>%1 selected; sizes need the service</translation>
    </message>
    <message>
        <source>没有可清理的内容</source>
        <translation>Nothing to clean</translation>
    </message>
    <message>
        <source>尚未扫描</source>
        <translation>Not scanned yet</translation>
    </message>
    <message>
        <source>已选 %1 项 · 共 %2 项</source>
        <translation>%1 selected · %2 in total</translation>
    </message>
    <message>
        <source>服务没有返回该规则的结果</source>
        <translation>The service returned no result for this rule</translation>
    </message>
    <message>
        <source>正在清理组件存储（DISM），可能需要 5–30 分钟…</source>
        <translation>Cleaning the component store (DISM); this may take 5–30 minutes…</translation>
    </message>
    <message>
        <source>DISM 清理完成，建议重启后释放空间</source>
        <translation>DISM cleanup finished; restart to free the space</translation>
    </message>
    <message>
        <source>DISM 清理完成</source>
        <translation>DISM cleanup finished</translation>
    </message>
    <message>
        <source>需要系统清理服务</source>
        <translation>System cleanup service needed</translation>
    </message>
    <message>
        <source>清理系统级项目需要「Dovrel服务」。

服务当前没有运行：安装并启动后才能继续。</source>
        <translation>Cleaning system items needs the Dovrel service.

The service is not running: install and start it to continue.</translation>
    </message>
    <message>
        <source>已取消，未做任何清理</source>
        <translation>Cancelled; nothing was cleaned</translation>
    </message>
    <message>
        <source>服务已安装，但还没有就绪。请稍后重试。</source>
        <translation>The service is installed but not ready yet. Please try again later.</translation>
    </message>
    <message>
        <source>清空回收站</source>
        <translation>Empty the Trash</translation>
    </message>
    <message>
        <source>回收站里的所有文件都会被永久删除，无法恢复。

确定要清空回收站吗？</source>
        <translation>Every file in the Trash will be deleted permanently and cannot be restored.

Empty the Trash?</translation>
    </message>
    <message>
        <source>先勾选要清理的项目</source>
        <translation>Tick the items to clean first</translation>
    </message>
    <message>
        <source>

系统级项目会由服务以管理员权限清理。</source>
        <translation>

System items are cleaned by the service with administrator rights.</translation>
    </message>
    <message>
        <source>

组件存储清理由 DISM 执行，可能需要 5–30 分钟，期间不能关闭窗口。</source>
        <translation>

The component store is cleaned by DISM; this may take 5–30 minutes and the window cannot be closed meanwhile.</translation>
    </message>
    <message>
        <source>确认清理</source>
        <translation>Confirm cleanup</translation>
    </message>
    <message>
        <source>将清理约 %1。

不会删除桌面、文档、下载、图片、聊天记录和浏览器登录状态；
正在使用的文件会自动跳过。%2</source>
        <translation>About %1 will be cleaned.

Desktop, documents, downloads, pictures, chat history and browser sign-ins are not deleted;
files in use are skipped automatically.%2</translation>
    </message>
    <message>
        <source>清理中…</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <source>等待清理…</source>
        <translation>Waiting…</translation>
    </message>
    <message>
        <source>已释放 %1（未完成）</source>
        <translation>Freed %1 (incomplete)</translation>
    </message>
    <message>
        <source>跳过 %1 个</source>
        <translation>%1 skipped</translation>
    </message>
    <message>
        <source>达到单次时间上限，未清完；重新扫描后再清一次即可</source>
        <translation>Time limit reached before finishing; rescan and clean again</translation>
    </message>
    <message>
        <source>已清理</source>
        <translation>Cleaned</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>，跳过 %1 个文件</source>
        <translation>, %1 files skipped</translation>
    </message>
    <message>
        <source>（部分项目未清完，可重新扫描后再清）</source>
        <translation> (some items not finished; rescan and clean again)</translation>
    </message>
    <message>
        <source>；组件存储已清理</source>
        <translation>; component store cleaned</translation>
    </message>
    <message>
        <source>组件存储清理完成</source>
        <translation>Component store cleanup finished</translation>
    </message>
    <message>
        <source>（建议重启）</source>
        <translation> (restart recommended)</translation>
    </message>
    <message>
        <source>将删除的内容</source>
        <translation>What will be deleted</translation>
    </message>
    <message>
        <source>项目 / 路径</source>
        <translation>Item / path</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>…… 其余同类文件</source>
        <translation>…… other files of the same kind</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>清理进行中，请稍候…</source>
        <translation>Cleaning in progress, please wait…</translation>
    </message>
    <message>
        <source>zh</source>
        <comment>language of the interface</comment>
        <translation>en</translation>
    </message>
    <message>
        <source>本机没有</source>
        <translation>Not here</translation>
    </message>
    <message>
        <source>这台电脑上没有这一项的文件夹，无需清理。</source>
        <translation>This computer has no folders for this item; nothing to clean.</translation>
    </message>
</context>
<context>
    <name>BrowserCleanDialog</name>
    <message>
        <source>浏览器缓存</source>
        <translation>Browser caches</translation>
    </message>
    <message>
        <source>正在统计浏览器缓存…</source>
        <translation>Measuring browser caches…</translation>
    </message>
    <message>
        <source>只统计可清理的缓存；应用本体（Program Files）和账号数据不计入。</source>
        <translation>Only caches that can be cleaned are counted; the applications (Program Files) and account data are not.</translation>
    </message>
    <message>
        <source>没有可清理的浏览器缓存。</source>
        <translation>No browser cache to clean.</translation>
    </message>
    <message>
        <source>没有可清理的浏览器缓存</source>
        <translation>No browser cache to clean</translation>
    </message>
    <message>
        <source>清理浏览器缓存</source>
        <translation>Clean browser caches</translation>
    </message>
    <message>
        <source>将清理约 %1 的缓存。

不会删除 Cookie、密码、书签和历史记录。</source>
        <translation>About %1 of cache will be cleaned.

Cookies, passwords, bookmarks and history are not deleted.</translation>
    </message>
    <message>
        <source>网页缓存</source>
        <translation>Web cache</translation>
    </message>
    <message>
        <source>脚本缓存</source>
        <translation>Script cache</translation>
    </message>
    <message>
        <source>GPU 缓存</source>
        <translation>GPU cache</translation>
    </message>
    <message>
        <source>着色器缓存</source>
        <translation>Shader cache</translation>
    </message>
    <message>
        <source>离线网页缓存</source>
        <translation>Offline web cache</translation>
    </message>
    <message>
        <source>组件缓存</source>
        <translation>Component cache</translation>
    </message>
    <message>
        <source>清理旧版本</source>
        <translation>Remove old versions</translation>
    </message>
    <message>
        <source>应用本体目录为空</source>
        <translation>The application folder is empty</translation>
    </message>
    <message>
        <source>应用本体 %1 · %2 个版本</source>
        <translation>Application %1 · %2 versions</translation>
    </message>
    <message>
        <source>浏览器运行中，关闭后再清理旧版本</source>
        <translation>The browser is running; close it before removing old versions</translation>
    </message>
    <message>
        <source>只保留当前版本 %1</source>
        <translation>Keep only the current version %1</translation>
    </message>
    <message>
        <source>需要系统清理服务</source>
        <translation>System cleanup service needed</translation>
    </message>
    <message>
        <source>删除浏览器旧版本需要「Dovrel服务」。

服务当前没有运行：安装并启动后才能继续。</source>
        <translation>Removing old browser versions needs the Dovrel service.

The service is not running: install and start it to continue.</translation>
    </message>
    <message>
        <source>服务已安装，但还没有就绪。请稍后重试。</source>
        <translation>The service is installed but not ready yet. Please try again later.</translation>
    </message>
    <message>
        <source>先关闭 %1 再清理旧版本</source>
        <translation>Close %1 before removing old versions</translation>
    </message>
    <message>
        <source>清理浏览器旧版本</source>
        <translation>Remove old browser versions</translation>
    </message>
    <message>
        <source>将删除 %1 的旧版本：
%2

约 %3，只保留当前版本 %4。

删除后无法自动回滚到上一版；下次更新后可能再次出现。</source>
        <translation>The old versions of %1 will be deleted:
%2

About %3; only the current version %4 is kept.

Afterwards the previous version cannot be rolled back to automatically; old versions may appear again after the next update.</translation>
    </message>
    <message>
        <source>清理旧版本失败</source>
        <translation>Removing old versions failed</translation>
    </message>
    <message>
        <source>已删除 %1 个旧版本，释放 %2</source>
        <translation>Deleted %1 old versions, freed %2</translation>
    </message>
    <message>
        <source>；%1 个目录正在使用，未删除</source>
        <translation>; %1 folders are in use and were not deleted</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>清理选中</source>
        <translation>Clean selected</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>统计中…</source>
        <translation>Measuring…</translation>
    </message>
    <message>
        <source>运行中，关闭后可清理</source>
        <translation>Running; close it to clean</translation>
    </message>
    <message>
        <source>已清理，正在刷新…</source>
        <translation>Cleaned, refreshing…</translation>
    </message>
    <message>
        <source>正在统计…</source>
        <translation>Measuring…</translation>
    </message>
    <message>
        <source>无需清理</source>
        <translation>Nothing to clean</translation>
    </message>
    <message>
        <source>统计未完成</source>
        <translation>Measuring incomplete</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>Cannot read</translation>
    </message>
    <message>
        <source>统计完成</source>
        <translation>Measuring complete</translation>
    </message>
    <message>
        <source>正在清理…</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <source>可清理约 %1</source>
        <translation>About %1 can be cleaned</translation>
    </message>
    <message>
        <source>已释放 %1</source>
        <translation>Freed %1</translation>
    </message>
    <message>
        <source>，还可清理 %1</source>
        <translation>, %1 more can be cleaned</translation>
    </message>
    <message>
        <source>先勾选要清理的项目</source>
        <translation>Tick the items to clean first</translation>
    </message>
    <message>
        <source>清理中…</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <source>已释放 %1（未完成）</source>
        <translation>Freed %1 (incomplete)</translation>
    </message>
    <message>
        <source>未清理</source>
        <translation>Not cleaned</translation>
    </message>
    <message>
        <source>，跳过 %1 个文件</source>
        <translation>, %1 files skipped</translation>
    </message>
    <message>
        <source>（部分未完成）</source>
        <translation> (partly incomplete)</translation>
    </message>
</context>
<context>
    <name>AgentCleanDialog</name>
    <message>
        <source>智能体数据</source>
        <translation>AI agent data</translation>
    </message>
    <message>
        <source>正在统计智能体数据…</source>
        <translation>Measuring AI agent data…</translation>
    </message>
    <message>
        <source>只清缓存和更新包；账号、会话、SDK 和沙箱环境不清理。</source>
        <translation>Only caches and update packages are cleaned; accounts, sessions, SDK data and sandboxes are not.</translation>
    </message>
    <message>
        <source>没有可清理的智能体缓存。</source>
        <translation>No AI agent cache to clean.</translation>
    </message>
    <message>
        <source>没有可清理的智能体缓存</source>
        <translation>No AI agent cache to clean</translation>
    </message>
    <message>
        <source>清理智能体缓存</source>
        <translation>Clean AI agent caches</translation>
    </message>
    <message>
        <source>将清理约 %1。

不会删除账号、会话、SDK 和沙箱环境。</source>
        <translation>About %1 will be cleaned.

Accounts, sessions, SDK data and sandboxes are not deleted.</translation>
    </message>
    <message>
        <source>着色器缓存</source>
        <translation>Shader cache</translation>
    </message>
    <message>
        <source>WebGPU 缓存</source>
        <translation>WebGPU cache</translation>
    </message>
    <message>
        <source>网页缓存</source>
        <translation>Web cache</translation>
    </message>
    <message>
        <source>脚本缓存</source>
        <translation>Script cache</translation>
    </message>
    <message>
        <source>Gecko 缓存</source>
        <translation>Gecko cache</translation>
    </message>
    <message>
        <source>更新包</source>
        <translation>Update packages</translation>
    </message>
    <message>
        <source>沙箱缓存</source>
        <translation>Sandbox cache</translation>
    </message>
    <message>
        <source>更新临时文件</source>
        <translation>Update temporary files</translation>
    </message>
    <message>
        <source>修复缓存</source>
        <translation>Repair cache</translation>
    </message>
    <message>
        <source>账号 / 会话数据</source>
        <translation>Account / session data</translation>
    </message>
    <message>
        <source>SDK 数据</source>
        <translation>SDK data</translation>
    </message>
    <message>
        <source>沙箱环境</source>
        <translation>Sandbox environment</translation>
    </message>
    <message>
        <source>应用本体</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>GPU 缓存</source>
        <translation>GPU cache</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Logs</translation>
    </message>
    <message>
        <source>编译缓存</source>
        <translation>Compile cache</translation>
    </message>
    <message>
        <source>CLI 数据</source>
        <translation>CLI data</translation>
    </message>
    <message>
        <source>分区数据</source>
        <translation>Partition data</translation>
    </message>
    <message>
        <source>更新器安装包</source>
        <translation>Updater packages</translation>
    </message>
    <message>
        <source>卸载残留（应用数据）</source>
        <translation>Leftovers (application data)</translation>
    </message>
    <message>
        <source>卸载残留（CLI 数据）</source>
        <translation>Leftovers (CLI data)</translation>
    </message>
    <message>
        <source>GPU 持久缓存</source>
        <translation>GPU persistent cache</translation>
    </message>
    <message>
        <source>账号 / 设置</source>
        <translation>Account / settings</translation>
    </message>
    <message>
        <source>扩展</source>
        <translation>Extensions</translation>
    </message>
    <message>
        <source>扩展缓存</source>
        <translation>Extension cache</translation>
    </message>
    <message>
        <source>配置数据</source>
        <translation>Configuration data</translation>
    </message>
    <message>
        <source>（已卸载，仅剩残留）</source>
        <translation> (uninstalled, only leftovers)</translation>
    </message>
    <message>
        <source>· %1  %2（不清理）</source>
        <translation>· %1  %2 (not cleaned)</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>清理选中</source>
        <translation>Clean selected</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>统计中…</source>
        <translation>Measuring…</translation>
    </message>
    <message>
        <source>运行中，关闭后可清理</source>
        <translation>Running; close it to clean</translation>
    </message>
    <message>
        <source>已清理，正在刷新…</source>
        <translation>Cleaned, refreshing…</translation>
    </message>
    <message>
        <source>正在统计…</source>
        <translation>Measuring…</translation>
    </message>
    <message>
        <source>无需清理</source>
        <translation>Nothing to clean</translation>
    </message>
    <message>
        <source>统计未完成</source>
        <translation>Measuring incomplete</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>Cannot read</translation>
    </message>
    <message>
        <source>统计完成</source>
        <translation>Measuring complete</translation>
    </message>
    <message>
        <source>正在清理…</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <source>可清理约 %1</source>
        <translation>About %1 can be cleaned</translation>
    </message>
    <message>
        <source>已释放 %1</source>
        <translation>Freed %1</translation>
    </message>
    <message>
        <source>，还可清理 %1</source>
        <translation>, %1 more can be cleaned</translation>
    </message>
    <message>
        <source>先勾选要清理的项目</source>
        <translation>Tick the items to clean first</translation>
    </message>
    <message>
        <source>清理中…</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <source>已释放 %1（未完成）</source>
        <translation>Freed %1 (incomplete)</translation>
    </message>
    <message>
        <source>未清理</source>
        <translation>Not cleaned</translation>
    </message>
    <message>
        <source>，跳过 %1 个文件</source>
        <translation>, %1 files skipped</translation>
    </message>
    <message>
        <source>（部分未完成）</source>
        <translation> (partly incomplete)</translation>
    </message>
</context>
<context>
    <name>TodoTextFormat</name>
    <message>
        <source>已导入 %1 条任务。</source>
        <translation>Imported %1 tasks.</translation>
    </message>
    <message>
        <source>其中 %1 条因为超出子任务数量/层级上限被跳过。</source>
        <translation> %1 of them were skipped for exceeding the subtask count or depth limit.</translation>
    </message>
    <message>
        <source>另外 %1 条的重复规则没生效（有子任务的任务不能设重复）。</source>
        <translation> The repeat rule of %1 more did not apply (a task with subtasks cannot repeat).</translation>
    </message>
</context>
<context>
    <name>OpenWith</name>
    <message>
        <source>“%1”的启动命令无效。</source>
        <translation>The start command of “%1” is not valid.</translation>
    </message>
    <message>
        <source>找不到程序“%1”。</source>
        <translation>Program “%1” not found.</translation>
    </message>
    <message>
        <source>无法启动“%1”。</source>
        <translation>Could not start “%1”.</translation>
    </message>
</context>
<context>
    <name>OpenWithDialog</name>
    <message>
        <source>打开方式</source>
        <translation>Open with</translation>
    </message>
    <message>
        <source>%1 个项目</source>
        <translation>%1 items</translation>
    </message>
    <message>
        <source>选择用来打开“%1”的应用：</source>
        <translation>Choose the application to open “%1”:</translation>
    </message>
    <message>
        <source>没有登记可打开此类文件的应用，请点“其他应用…”。</source>
        <translation>No application is registered for this kind of file; click “Other application…”.</translation>
    </message>
    <message>
        <source>其他应用…</source>
        <translation>Other application…</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1（默认）</source>
        <translation>%1 (default)</translation>
    </message>
    <message>
        <source>没有找到任何应用。</source>
        <translation>No application found.</translation>
    </message>
</context>
<context>
    <name>ItemPropertiesDialog</name>
    <message>
        <source>1 字节</source>
        <translation>1 byte</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>不可用</source>
        <translation>Not available</translation>
    </message>
    <message>
        <source>符号链接</source>
        <translation>Symbolic link</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>“%1”的属性</source>
        <translation>Properties of “%1”</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>链接目标：</source>
        <translation>Link target:</translation>
    </message>
    <message>
        <source>%1（目标不存在）</source>
        <translation>%1 (target does not exist)</translation>
    </message>
    <message>
        <source>位置：</source>
        <translation>Location:</translation>
    </message>
    <message>
        <source>大小：</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>创建时间：</source>
        <translation>Created:</translation>
    </message>
    <message>
        <source>修改时间：</source>
        <translation>Modified:</translation>
    </message>
    <message>
        <source>访问时间：</source>
        <translation>Accessed:</translation>
    </message>
    <message>
        <source>所有者：</source>
        <translation>Owner:</translation>
    </message>
    <message>
        <source>权限：</source>
        <translation>Permissions:</translation>
    </message>
    <message>
        <source>%1 个项目的属性</source>
        <translation>Properties of %1 items</translation>
    </message>
    <message>
        <source>%1 个项目</source>
        <translation>%1 items</translation>
    </message>
    <message>
        <source>正在计算…</source>
        <translation>Counting…</translation>
    </message>
    <message>
        <source>%1，%2 个文件，%3 个文件夹</source>
        <translation>%1, %2 files, %3 folders</translation>
    </message>
</context>
<context>
    <name>ItemVerbs</name>
    <message>
        <source>无法打开“%1”。</source>
        <translation>Could not open “%1”.</translation>
    </message>
    <message>
        <source>操作失败</source>
        <translation>Could not do that</translation>
    </message>
    <message>
        <source>无法将“%1”移到回收站。</source>
        <translation>Could not move “%1” to the Trash.</translation>
    </message>
    <message>
        <source>无法显示“%1”的属性。</source>
        <translation>Could not show the properties of “%1”.</translation>
    </message>
    <message>
        <source>无法把“%1”加为待办。</source>
        <translation>Could not add “%1” as a to-do.</translation>
    </message>
</context>
<context>
    <name>MoveLeftoverBox</name>
    <message>
        <source>移动未完成</source>
        <translation>Move not finished</translation>
    </message>
    <message>
        <source>目标里没有它的副本</source>
        <translation>its copy is missing from the target</translation>
    </message>
    <message>
        <source>目标里的副本与它不同</source>
        <translation>its copy in the target differs</translation>
    </message>
    <message>
        <source>目标位置没有它的副本（存放副本的磁盘可能还没有连接，或副本已改名）</source>
        <translation>its copy is not at the target (the disk holding it may not be connected yet, or the copy was renamed)</translation>
    </message>
    <message>
        <source>目标位置现在是另一个项目</source>
        <translation>another item stands at the target now</translation>
    </message>
    <message>
        <source>这个磁盘无法确认副本就是当时复制的那一份</source>
        <translation>this disk cannot confirm that the copy is the one made then</translation>
    </message>
    <message>
        <source>移动记录与现在的文件不符</source>
        <translation>the record of the move does not match the files now</translation>
    </message>
    <message>
        <source>把「%1」移到「%2」时程序被中断了，这次启动没能完成移动：%3。</source>
        <translation>The program was stopped while moving “%1” to “%2”, and this start could not finish the move: %3.</translation>
    </message>
    <message>
        <source>「%1」原样保留在「%2」，没有删除任何内容。</source>
        <translation>“%1” is kept as it was at “%2”; nothing was deleted.</translation>
    </message>
    <message>
        <source>副本回到「%1」后，下次启动时会完成这次移动（只删除与副本相同的项目）。</source>
        <translation>Once the copy is back at “%1”, the next start finishes the move (removing only items that match the copy).</translation>
    </message>
    <message>
        <source>有项目留在原处</source>
        <translation>Some items stayed behind</translation>
    </message>
    <message>
        <source>「%1」已移到「%2」，但有 %3 个项目留在了原处「%4」：</source>
        <translation>“%1” was moved to “%2”, but %3 items stayed where they were, in “%4”:</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>……另外 %1 个项目</source>
        <translation>… and %1 more items</translation>
    </message>
    <message>
        <source>移动期间新增</source>
        <translation>added while it was moved</translation>
    </message>
    <message>
        <source>移动期间被修改</source>
        <translation>changed while it was moved</translation>
    </message>
    <message>
        <source>这里挂载着另一个文件系统，没有进入</source>
        <translation>another file system is mounted here; it was not entered</translation>
    </message>
    <message>
        <source>无法删除：%1</source>
        <translation>could not be removed: %1</translation>
    </message>
</context>
<context>
    <name>ItemOpener</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>打开失败</source>
        <translation>Failed to open</translation>
    </message>
    <message>
        <source>无法打开「%1」。

%2</source>
        <translation>Could not open "%1".

%2</translation>
    </message>
    <message>
        <source>没有可以打开这类文件（%1）的应用。可以用“打开方式...”选一个应用。</source>
        <translation>No application can open this kind of file (%1). Choose one with “Open with...”.</translation>
    </message>
    <message>
        <source>没有可以打开文件夹的应用。</source>
        <translation>No application can open folders.</translation>
    </message>
    <message>
        <source>没有可以打开“%1”的应用。</source>
        <translation>No application can open “%1”.</translation>
    </message>
    <message>
        <source>无法启动“%1”。</source>
        <translation>Could not start “%1”.</translation>
    </message>
    <message>
        <source>“%1”无法读取或已损坏。</source>
        <translation>“%1” cannot be read or is damaged.</translation>
    </message>
    <message>
        <source>“%1”已不存在，可能已被移动或删除。</source>
        <translation>“%1” no longer exists; it may have been moved or deleted.</translation>
    </message>
    <message>
        <source>没有要打开的项目。</source>
        <translation>There is nothing to open.</translation>
    </message>
</context>
<context>
    <name>ChosenFile</name>
    <message>
        <source>那里不是普通文件。</source>
        <translation>That is not a regular file.</translation>
    </message>
    <message>
        <source>错误 %1。</source>
        <translation>Error %1.</translation>
    </message>
    <message>
        <source>文件夹“%1”不存在。</source>
        <translation>The folder “%1” does not exist.</translation>
    </message>
</context>
<context>
    <name>ItemRename</name>
    <message>
        <source>此位置已含同名文件</source>
        <translation>A file with the same name already exists here</translation>
    </message>
    <message>
        <source>重命名失败，文件可能正在被其它程序占用</source>
        <translation>Rename failed. The file may be in use by another program.</translation>
    </message>
</context>
<context>
    <name>DeleteFailureBox</name>
    <message>
        <source>要永久删除它吗？永久删除后无法恢复。</source>
        <translation>Delete it permanently? A permanently deleted item cannot be restored.</translation>
    </message>
    <message>
        <source>要永久删除它们吗？永久删除后无法恢复。</source>
        <translation>Delete them permanently? Permanently deleted items cannot be restored.</translation>
    </message>
    <message>
        <source>无法移到回收站</source>
        <translation>Cannot move to the Trash</translation>
    </message>
    <message>
        <source>永久删除</source>
        <translation>Delete Permanently</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Delete failed</translation>
    </message>
</context>
<context>
    <name>FileActionFailure</name>
    <message>
        <source>「%1」</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>%1 个项目</source>
        <translation>%1 items</translation>
    </message>
    <message>
        <source>%1无法移到回收站：%2</source>
        <translation>%1 cannot be moved to the Trash: %2</translation>
    </message>
    <message>
        <source>%1无法删除：%2</source>
        <translation>%1 cannot be deleted: %2</translation>
    </message>
    <message>
        <source>回收站的位置上是一个文件，不是文件夹：
%1</source>
        <translation>There is a file where the Trash folder should be:
%1</translation>
    </message>
    <message>
        <source>%1无法重命名：%2</source>
        <translation>%1 cannot be renamed: %2</translation>
    </message>
    <message>
        <source>%1无法移动：%2</source>
        <translation>%1 cannot be moved: %2</translation>
    </message>
    <message>
        <source>无法移动</source>
        <translation>Cannot move</translation>
    </message>
    <message>
        <source>%1无法复制：%2</source>
        <translation>%1 cannot be copied: %2</translation>
    </message>
    <message>
        <source>无法复制</source>
        <translation>Cannot copy</translation>
    </message>
    <message>
        <source>%1无法创建：%2</source>
        <translation>%1 cannot be created: %2</translation>
    </message>
    <message>
        <source>%1无法创建快捷方式：%2</source>
        <translation>No shortcut to %1 can be created: %2</translation>
    </message>
    <message>
        <source>无法创建</source>
        <translation>Cannot create</translation>
    </message>
    <message>
        <source>无法创建快捷方式</source>
        <translation>Cannot create a shortcut</translation>
    </message>
</context>
<context>
    <name>FileActionGuard</name>
    <message>
        <source>确定要永久删除「%1」吗？删除后无法恢复。</source>
        <translation>Delete “%1” permanently? It cannot be restored.</translation>
    </message>
    <message>
        <source>确定要永久删除这 %1 个项目吗？删除后无法恢复。</source>
        <translation>Delete these %1 items permanently? They cannot be restored.</translation>
    </message>
    <message>
        <source>永久删除</source>
        <translation>Delete permanently</translation>
    </message>
</context>
<context>
    <name>FileTasks</name>
    <message>
        <source>命名管道、套接字或设备</source>
        <translation>a named pipe, a socket or a device</translation>
    </message>
    <message>
        <source>命名管道</source>
        <translation>a named pipe</translation>
    </message>
    <message>
        <source>套接字</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>设备文件</source>
        <translation>a device file</translation>
    </message>
    <message>
        <source>它是%1，没有可以复制的内容。</source>
        <translation>It is %1, which holds nothing to copy.</translation>
    </message>
    <message>
        <source>里面的「%1」是%2，没有可以复制的内容；请先把它移走或删除。</source>
        <translation>“%1” inside it is %2, which holds nothing to copy; move it away or delete it first.</translation>
    </message>
</context>
</TS>
