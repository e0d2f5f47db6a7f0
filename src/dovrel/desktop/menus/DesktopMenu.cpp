/*
 * Builds and runs the context menus of the desktop. An item's menu mixes the platform's file verbs
 * with entries marked by a role property: the menu is built, its target copied, its nested loop
 * run, and the choice then carried out by role or by verb. The menu of the empty desktop works
 * through the connections of its actions, which emit signals or call this class or the window.
 * Items can vanish while a menu is open, so work done after the loop relies on copied keys, paths
 * and ids, not on item pointers.
 */
#include "dovrel/desktop/menus/DesktopMenu.h"

#include "dovrel/core/desktop/NoteManager.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/TemplateMenu.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "dovrel/items/verbs/ItemVerbs.h"
#include "dovrel/items/verbs/ItemRename.h"
#include "platform/gui/NestedLoop.h"
#include "platform/gui/shell/ShellMenu.h"
#include "platform/registry/Registry.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <cerrno>

namespace {

const char kShellNewKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\ShellNew";
const char kFileGroupDescriptorMime[] = "application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"";

// Reads the unnamed default value of a key under ClassesRoot. AddNewSubmenu chains two of these
// reads to get from an extension to the name of its type.
QString classesDefault(const QString &key)
{
    std::string value;
    platform::Registry::getString(platform::Hive::ClassesRoot, key.toStdString(), "", value);
    return QString::fromStdString(value);
}

// Marks the entries this class adds itself; RunItemMenuChoice looks for it before it asks for a
// platform verb.
const char kItemMenuRole[] = "dvItemMenuRole";

// The non-empty paths of the selected desktop items, in item order.
QStringList selectedItemPaths(DVDesktopWindow *window)
{
    QStringList paths;
    // The local shared_ptr keeps the manager alive during the loop; without a manager the list is
    // empty.
    if (const std::shared_ptr<DeskItemManager> items = window->items()) {
        for (const DeskGridItem *i : items->GetSelectedItems()) {
            if (!i->path.isEmpty()) {
                paths << i->path;
            }
        }
    }
    return paths;
}

// True while something (a file, a folder, a link) has this name.
bool pathStillThere(const QString &path)
{
    // exists() follows a link, so a link whose target is gone answers false there; isSymLink()
    // still counts it.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Looks only at which formats are offered and reads no contents, which is enough to enable or grey
// the paste entry.
bool clipboardOffersFiles()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    return mime && (mime->hasUrls() || mime->hasFormat(QString::fromLatin1(kFileGroupDescriptorMime)));
}

} // namespace

DesktopMenu::DesktopMenu(DVDesktopWindow *window) : window_(window)
{
    // Keeps a text document in the "新建" submenu even when the registry list has no .txt.
    newObjectFallbacks.insert(QStringLiteral(".txt"), tr("文本文档"));
}

DesktopMenu::DesktopMenu(QObject *parent) : QObject(parent)
{
    newObjectFallbacks.insert(QStringLiteral(".txt"), tr("文本文档"));
}

// The caller owns the returned menu. Null means there is nothing to show: the platform has no
// entries for the paths, and the item is not one without a path.
QMenu *DesktopMenu::BuildItemMenu(DeskGridItem *item)
{
    QStringList paths = selectedItemPaths(window_);
    // The selection comes first; the clicked item's own path counts only when no selected item has
    // one. ItemMenuTargetOf repeats this rule, so that the choice acts on the same paths the menu
    // was built for.
    if (paths.isEmpty() && item && !item->path.isEmpty()) {
        paths << item->path;
    }
    const platform::ShellItemMenu shell(paths);
    // Selected files turn this off even if the clicked item has no path, because `paths` is then
    // not empty.
    const bool namespaceItem = paths.isEmpty() && item && item->path.isEmpty();
    if (shell.entries().isEmpty() && !namespaceItem) {
        return nullptr;
    }
    auto *menu = new QMenu;
    if (namespaceItem) {
        // The Recycle Bin, This PC and the like are no files: the platform's
        // menu has nothing for them. "打开" opens one as a double-click does.
        menu->addAction(QCoreApplication::translate("ShellItemMenu", "打开"))
            ->setProperty(kItemMenuRole, QByteArray("open"));
    }
    shell.populate(menu);
    // Renaming is ours (in place on the grid), not the platform menu's.
    for (QAction *a : menu->actions()) {
        // actions() returns a list of its own, so taking an action out of the menu does not
        // disturb this loop.
        platform::ShellVerb verb;
        if (platform::ShellItemMenu::verbOfAction(a, verb) && verb == platform::ShellVerb::Rename) {
            menu->removeAction(a);
            delete a;
        }
    }
    // The namespace item's short menu takes them after its "打开".
    auto insertAboveLastTwo = [menu, namespaceItem](const QString &text, const char *role) {
        const QList<QAction *> actions = namespaceItem ? QList<QAction *>() : menu->actions();
        auto *a = new QAction(text, menu);
        a->setProperty(kItemMenuRole, QByteArray(role));
        menu->insertAction(actions.size() >= 2 ? actions[actions.size() - 2] : nullptr, a);
    };
    if (item && (item->attributes & kAttrCanRename) != 0) {
        insertAboveLastTwo(tr("重命名"), "rename");
    }
    insertAboveLastTwo(tr("加为待办"), "todo");
    return menu;
}

// Copies out everything RunItemMenuChoice needs, so that nothing in the target points into the
// item. A null item leaves key and path empty and canRename at its default; the selected paths are
// still taken.
ItemMenuTarget DesktopMenu::ItemMenuTargetOf(DeskGridItem *item) const
{
    ItemMenuTarget target;
    target.paths = selectedItemPaths(window_);
    if (item) {
        target.key = item->Key();
        target.path = item->path;
        target.canRename = (item->attributes & kAttrCanRename) != 0;
        if (target.paths.isEmpty() && !item->path.isEmpty()) {
            target.paths << item->path;
        }
    }
    return target;
}

void DesktopMenu::RunItemMenuChoice(QAction *chosen, const ItemMenuTarget &target)
{
    if (!chosen) {
        return;
    }
    // An action without the role property gives an empty array, matches none of the roles and
    // falls through to the platform verbs.
    const QByteArray role = chosen->property(kItemMenuRole).toByteArray();
    if (role == "rename") {
        const std::shared_ptr<DeskItemManager> items = window_->items();
        // The item is looked up again by key, since the pointer from before the menu may be
        // dangling. A key no longer in the index gives null, and nothing is edited.
        if (DeskGridItem *item = items ? items->keyIndex.value(target.key) : nullptr) {
            emit envEditItem(item);
        } else if (!target.path.isEmpty() && !pathStillThere(target.path)) {
            // The file went while the menu was open: the box of a rename that failed for it.
            hubPrompts().warn(nullptr, QStringLiteral("Dovrel"), renameFailureText(target.path, ENOENT));
        }
        return;
    }
    if (role == "open") {
        // As for renaming, only an item still in the index is opened; otherwise the choice does
        // nothing.
        const std::shared_ptr<DeskItemManager> items = window_->items();
        if (DeskGridItem *item = items ? items->keyIndex.value(target.key) : nullptr) {
            window_->OpenItem(item);
        }
        return;
    }
    if (role == "todo") {
        // A file gone meanwhile is no path to add: it is said, as the other entries say it.
        const QStringList paths = todoPathsOrSay(target.paths, nullptr);
        ITodoManager *todo = window_->todoManager();
        const int added = paths.isEmpty() || !todo ? 0 : todo->AddFileTodos(paths, std::string());
        if (added > 0) {
            todo->ShowTodoWindow();
            hubPrompts().inform(window_, tr("待办清单"), tr("已加入 %1 条待办。").arg(added));
        }
        return;
    }
    platform::ShellVerb verb;
    // The verb is read from the action itself: the ShellItemMenu that filled the menu ended with
    // BuildItemMenu.
    if (platform::ShellItemMenu::verbOfAction(chosen, verb)) {
        // The desktop window sits below every other window: the dialogs
        // and messages of a verb are windows of their own.
        runItemVerb(verb, target.paths, nullptr);
    }
}

// The order matters: build, copy the target, run the loop, then act. The unique_ptr holds the menu
// until the choice has been carried out, because `chosen` belongs to the menu and its properties
// are still read in RunItemMenuChoice.
void DesktopMenu::ShowItemMenu(DeskGridItem *item, const QPoint &globalPos)
{
    std::unique_ptr<QMenu> menu(BuildItemMenu(item));
    if (!menu) {
        return;
    }
    // Taken now: the item may be gone when the menu's loop returns.
    const ItemMenuTarget target = ItemMenuTargetOf(item);
    QAction *chosen = platform::runMenu(menu.get(), globalPos, this);
    if (chosen) {
        RunItemMenuChoice(chosen, target);
    }
}

void DesktopMenu::ShowDesktopContextMenu(const QPoint &globalPos)
{
    // Its entries only emit signals: nothing of the desktop is held across the loop.
    std::unique_ptr<QMenu> menu(BuildDesktopMenu(globalPos));
    platform::runMenu(menu.get(), globalPos, this);
}

// Adds the three box entries at the end of `menu`. The caller decides through `newBox` how a box
// is made; the callback is copied into the connection, so it may be a temporary, as in
// BuildDesktopMenu.
void DesktopMenu::AddBoxActions(QMenu *menu, const std::function<void()> &newBox)
{
    const QIcon boxIcon(QStringLiteral(":/dovrel/resource/arrange_box.png"));
    connect(menu->addAction(boxIcon, tr("整理到盒子")), &QAction::triggered, this, &DesktopMenu::envTidyIconToBox);
    connect(menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/multi.png")), tr("工具箱")), &QAction::triggered,
            this, &DesktopMenu::envShowToolbox);
    connect(menu->addAction(boxIcon, tr("新建盒子")), &QAction::triggered, this, [newBox] { newBox(); });
}

void DesktopMenu::addViewSubmenu(QMenu *menu)
{
    QMenu *view = menu->addMenu(tr("查看"));
    auto *sizes = new QActionGroup(view);
    const std::shared_ptr<DeskItemManager> items = window_->items();
    int current = items ? items->ViewIconSize() : 48;
    // Sizes without an entry of their own show as medium: 64 checks the 48 entry, while 32 and 96
    // check theirs.
    if (current != 32 && current != 96) {
        current = 48;
    }
    const struct {
        const char *text;
        int size;
    } entries[] = {{QT_TR_NOOP("大图标"), 96}, {QT_TR_NOOP("中图标"), 48}, {QT_TR_NOOP("小图标"), 32}};
    for (const auto &e : entries) {
        QAction *a = view->addAction(tr(e.text));
        a->setCheckable(true);
        // setChecked does not emit triggered, so marking the current size sends no envBIcon. The
        // action group then keeps a single size checked.
        a->setChecked(e.size == current);
        sizes->addAction(a);
        // Copied by value, because the table is gone by the time the action fires.
        const int size = e.size;
        connect(a, &QAction::triggered, this, [this, size] { emit envBIcon(size); });
    }
    QAction *autoArrange = view->addAction(tr("自动排列图标"));
    autoArrange->setCheckable(true);
    autoArrange->setChecked(items && items->autoArrange);
    connect(autoArrange, &QAction::triggered, this, &DesktopMenu::envAutoIcon);
    view->addSeparator();
    QAction *hide = view->addAction(tr("双击隐藏桌面图标"));
    hide->setCheckable(true);
    hide->setChecked(window_->dblClickHideIcons());
    connect(hide, &QAction::triggered, window_, &DVDesktopWindow::setDblClickHideIcons);
}

// Fills the sort submenu from a table that pairs each type number with the signal to emit.
void DesktopMenu::addSortSubmenu(QMenu *menu)
{
    QMenu *sort = menu->addMenu(tr("排列方式"));
    const std::shared_ptr<DeskItemManager> items = window_->items();
    const struct {
        const char *text;
        int type;
        void (DesktopMenu::*signal)(int);
    } entries[] = {{QT_TR_NOOP("名称"), 1, &DesktopMenu::envByName},
                   {QT_TR_NOOP("大小"), 2, &DesktopMenu::envBySize},
                   {QT_TR_NOOP("项目类型"), 3, &DesktopMenu::envByType},
                   {QT_TR_NOOP("修改日期"), 4, &DesktopMenu::envByChangeDate}};
    for (const auto &e : entries) {
        QAction *a = sort->addAction(tr(e.text));
        // A mark appears only while auto-arrange keeps the order: sortType 3 then checks "项目类型",
        // and with auto-arrange off no entry has a mark. The others are not even checkable.
        if (items && items->autoArrange && items->sortType == e.type) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        const int type = e.type;
        const auto signal = e.signal;
        connect(a, &QAction::triggered, this, [this, type, signal] { emit(this->*signal)(type); });
    }
}

// Puts together the menu of the empty desktop; the caller owns it. The check marks and the paste
// state are read once here, so the menu has to be built anew for each showing.
QMenu *DesktopMenu::BuildDesktopMenu(const QPoint &globalPos)
{
    auto *menu = new QMenu;
    AddBoxActions(menu, [this] { emit envCreateBox(); });
    menu->addSeparator();
    connect(menu->addAction(tr("刷新")), &QAction::triggered, this, &DesktopMenu::envRefreshDesktop);
    addViewSubmenu(menu);
    addSortSubmenu(menu);
    menu->addSeparator();
    QAction *paste = menu->addAction(tr("粘贴"));
    paste->setEnabled(clipboardOffersFiles());
    connect(paste, &QAction::triggered, this, &DesktopMenu::envPasteDesktop);
    AddNewSubmenu(menu->addMenu(tr("新建")));
    menu->addSeparator();
    QMenu *product = menu->addMenu(QIcon(QStringLiteral(":/dovrel/resource/logo.png")),
                                   QCoreApplication::translate("GlobalStrings", "Dovrel"));
    connect(product->addAction(QIcon(QStringLiteral(":/dovrel/resource/feedback.png")), tr("反馈问题")),
            &QAction::triggered, this, &DesktopMenu::envShowFeedback);
    connect(product->addAction(QIcon(QStringLiteral(":/dovrel/resource/setting.png")), tr("设置中心")),
            &QAction::triggered, this, &DesktopMenu::envShowSettingCenter);
    connect(product->addAction(QIcon(QStringLiteral(":/dovrel/resource/exit.png")), tr("退出")), &QAction::triggered,
            this, &DesktopMenu::envQuitApp);
    menu->addSeparator();
    // The system's display and personalisation pages do not exist here.
    connect(menu->addAction(tr("显示更多选项")), &QAction::triggered, this,
            [this, globalPos] { emit envShowSystemDesktopContextMenu(globalPos); });
    return menu;
}

// Fills the submenu in four steps: the folder entry, the types listed in the registry, the
// fallbacks that list did not cover, and the user's templates.
void DesktopMenu::AddNewSubmenu(QMenu *menu)
{
    connect(menu->addAction(QFileIconProvider().icon(QFileIconProvider::Folder), tr("文件夹")), &QAction::triggered,
            this, &DesktopMenu::CreateNewFolder);
    menu->addSeparator();
    platform::RegValue classes;
    platform::Registry::getValue(platform::Hive::CurrentUser, kShellNewKey, "Classes", classes);
    auto addEntry = [this, menu](const QString &extension, const QString &name) {
        // The temp path, such as "/tmp/tmp.txt", only gives iconForPath a name with the right
        // extension; no file is created here.
        QAction *a = menu->addAction(iconForPath(QDir::tempPath() + QStringLiteral("/tmp") + extension), name);
        connect(a, &QAction::triggered, this, [this, name, extension] { emit envCreateNewObject(name, extension); });
    };
    for (const std::string &entry : classes.strings) {
        const QString extension = QString::fromStdString(entry);
        // Folders already have their entry above, and shortcuts and libraries are not offered as
        // new files.
        if (extension.isEmpty() || extension == QLatin1String("Folder") || extension == QLatin1String(".lnk") ||
            extension == QLatin1String(".library-ms")) {
            continue;
        }
        // Only extensions with a fallback are remembered, as the loop below asks about no others.
        // A listed .txt is thus added once, under its registry name.
        if (newObjectFallbacks.contains(extension)) {
            seenExtensions_.insert(extension, true);
        }
        // Two steps: the default value of ".txt" names a program id, and the default value of that
        // id's key is the text shown.
        const QString programId = classesDefault(extension);
        addEntry(extension, programId.isEmpty() ? QString() : classesDefault(programId));
    }
    for (auto it = newObjectFallbacks.cbegin(); it != newObjectFallbacks.cend(); ++it) {
        if (!seenExtensions_.contains(it.key())) {
            addEntry(it.key(), it.value());
        }
    }
    // Emptied for the next menu; otherwise a .txt seen once would hold back its fallback even
    // after the registry stopped listing it.
    seenExtensions_.clear();
    // The template action may fire after the window is gone; the QPointer is null by then and the
    // callback does nothing.
    QPointer<DVDesktopWindow> window = window_;
    addUserTemplateActions(menu, this, [window](const QString &path) {
        if (window) {
            window->CreateFromTemplate(path);
        }
    });
}

// Creates a folder under a free name and starts renaming it. The window is told before the folder
// exists and again afterwards with the result, so both calls must stay around the creation and
// carry the same path and action.
void DesktopMenu::CreateNewFolder()
{
    // The watched desktop folder, so the new folder always shows.
    const QString path = uniqueFilePath(desktopFolderPath() + QLatin1Char('/') + tr("新建文件夹"));
    FileActionInfo action;
    action.single = true;
    action.pos = window_->lastMenuPos();
    window_->OnFilesCreating({}, path, action);
    // A Desktop that takes nothing new (a read-only disk, no rights) is said at once.
    const platform::Error made = makeNewEntryOrSay(path, true, nullptr);
    // Called on failure too, with the error code, so that the announcement made by OnFilesCreating
    // is always followed by a result.
    window_->OnFilesCreated({}, path, action, int(made));
    if (made == platform::kOk) {
        window_->RenameCreatedItem(path);
    }
}

// Adds a submenu with one entry per closed note. Nothing is added when the menu, the window or the
// note manager is missing or no note is closed, so an empty submenu does not appear.
void DesktopMenu::FillClosedNotesMenu(QMenu *menu)
{
    INoteManager *notes = window_ ? window_->noteManager() : nullptr;
    if (!menu || !notes) {
        return;
    }
    const QVector<ClosedNoteEntry> closed = notes->closedNoteEntries();
    if (closed.isEmpty()) {
        return;
    }
    QMenu *sub = menu->addMenu(tr("已关闭的便签"));
    for (const ClosedNoteEntry &note : closed) {
        const QString label = closedNoteMenuText(note.title);
        // The entry keeps the note's id, not the note or its place in the list, because it is
        // looked up only when the entry is chosen.
        const QByteArray id = note.noteId;
        QPointer<DVDesktopWindow> window = window_;
        connect(sub->addAction(label), &QAction::triggered, this, [this, window, id] {
            // After the menu has closed; the hub or its notes may be gone by then.
            QTimer::singleShot(0, this, [window, id] {
                if (window && window->noteManager()) {
                    window->noteManager()->reopenNote(id);
                }
            });
        });
    }
}
