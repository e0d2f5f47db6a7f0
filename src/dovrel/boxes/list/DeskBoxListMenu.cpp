// The context menus of a box tab: the item menu (colour row, the shell's
// verbs, rename, add as to-do) and the blank menu (view, sort, New).
#include "dovrel/boxes/list/BoxColourRow.h"
#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/list/IBoxListOwner.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/TemplateMenu.h"
#include "dovrel/items/verbs/ItemRename.h"
#include "dovrel/items/verbs/ItemVerbs.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "platform/gui/NestedLoop.h"
#include "platform/gui/shell/ShellMenu.h"
#include "platform/registry/Registry.h"

#include <QActionGroup>
#include <QCursor>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QWidgetAction>

#include <cerrno>
#include <map>
#include <set>

namespace {

// Shows one of two menus for a right click and carries out the choice. The item menu is built
// together with copies of the selected records' keys and paths, because rows can disappear while
// the menu's own event loop runs; afterwards a row is looked up again by its key. The blank menu
// needs no such step, since its entries act through their connected signals. Its entries for new
// files merge the types listed in the registry with a built-in table.
const char kShellNewKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\ShellNew";

// The list's own new-file types: extension → display name.
const std::map<QString, const char *> &builtinNewTypes()
{
    // The name is only marked for translation here; newFileTypes() translates it at each use, so a
    // language change reaches this table that is built once.
    static const std::map<QString, const char *> types{{QStringLiteral(".txt"), QT_TRANSLATE_NOOP("DeskBoxList", "文本文档")}};
    return types;
}

QString defaultRegistryValue(const QString &key)
{
    std::string value;
    platform::Registry::getString(platform::Hive::ClassesRoot, key.toStdString(), "", value);
    return QString::fromStdString(value);
}

} // namespace

void DeskBoxList::showContextMenu(const QPoint &pos)
{
    QListWidgetItem *clicked = itemAt(pos);
    diagLog(DiagCategory::Interaction, QStringLiteral("[menu] box list %1 at %2,%3")
                                           .arg(clicked ? QStringLiteral("item") : QStringLiteral("blank"))
                                           .arg(pos.x())
                                           .arg(pos.y()));
    // Both menus are children of the list: a list deleted while its menu
    // waits (its box or tab closed) takes the menu with it.
    if (!clicked) {
        const auto menu = platform::LoopWindow<QMenu>::adopt(buildBlankMenu());
        platform::runMenu(menu.get(), QCursor::pos(), this);
        return;
    }
    const ItemMenu parts = buildItemMenu(clicked);
    clicked = nullptr; // the menu's loop may delete the row; it is found again by key
    if (!parts.menu) {
        return;
    }
    const auto menu = platform::LoopWindow<QMenu>::adopt(parts.menu);
    const QPointer<DeskBoxList> alive(this);
    // Waits until the menu closes. The action pointers and the colour row in parts belong to the
    // menu, so they may be used only while the menu still exists.
    QAction *chosen = platform::runMenu(menu.get(), viewport()->mapToGlobal(pos), this);
    // A colour is picked on the row without an action: only a list and a
    // menu still there, in a program that goes on, take it.
    if (alive && menu && !platform::programEnding()) {
        runItemMenuChoice(parts, chosen);
    }
}

DeskBoxList::ItemMenu DeskBoxList::buildItemMenu(QListWidgetItem *clicked)
{
    ItemMenu parts;
    if (!clicked) {
        return parts;
    }
    // Selected first, so that the loop below takes in the clicked row as well.
    clicked->setSelected(true);
    bool allRecorded = true;
    QStringList colours;
    for (QListWidgetItem *it : selectedItems()) {
        const BoxGridItem *record = recordOf(it);
        if (!record) {
            allRecorded = false;
            continue;
        }
        colours << record->color;
        // Every record gives a key but only those with a path give a path, so the two lists cannot
        // be matched by index: five items, two of them without a path, give five keys and three
        // paths.
        parts.keys << record->Key();
        if (!record->path.isEmpty()) {
            parts.paths << record->path;
        }
    }
    const BoxGridItem *clickedRecord = recordOf(clicked);
    QString current;
    // The row marks a current colour only if every selected row has a record and all share the
    // clicked one's colour. With two items of one colour and a third of another, the count is 2
    // against 3 and nothing is marked.
    if (allRecorded && clickedRecord && colours.count(clickedRecord->color) == colours.size()) {
        current = clickedRecord->color;
    }
    if (clickedRecord) {
        parts.clickedKey = clickedRecord->Key();
        parts.clickedPath = clickedRecord->path;
    }

    parts.menu = new QMenu(this);
    parts.colourRow = new BoxColourRow(scale_, current);
    auto *row = new QWidgetAction(parts.menu);
    // The action takes ownership of the colour row, and the menu owns the action, so deleting the
    // menu frees both.
    row->setDefaultWidget(parts.colourRow);
    parts.colourAction = row;
    parts.menu->addAction(row);
    parts.menu->addSeparator();
    const platform::ShellItemMenu shell(parts.paths);
    shell.populate(parts.menu);
    for (QAction *action : parts.menu->actions()) {
        platform::ShellVerb verb;
        // The shell's rename entry gives way to the list's own, added below. The loop walks a copy
        // of the action list, so removing from the menu does not disturb it; removeAction() does
        // not delete, hence the explicit delete.
        if (platform::ShellItemMenu::verbOfAction(action, verb) && verb == platform::ShellVerb::Rename) {
            parts.menu->removeAction(action);
            delete action;
        }
    }
    const auto insertBeforeLastTwo = [&](const QString &text) {
        const QList<QAction *> actions = parts.menu->actions();
        auto *action = new QAction(text, parts.menu);
        // The list is read afresh on each call, so the entries keep their calling order: A B C D
        // becomes A B Rename C D, then A B Rename To-do C D. A null position appends.
        parts.menu->insertAction(actions.size() >= 2 ? actions[actions.size() - 2] : nullptr, action);
        return action;
    };
    parts.renameAction = insertBeforeLastTwo(tr("重命名"));
    parts.todoAction = insertBeforeLastTwo(tr("加为待办"));
    return parts;
}

// Walks the rows for the first record with this key. Null means an empty key or a row that has
// gone meanwhile, and callers must be ready for it.
QListWidgetItem *DeskBoxList::rowOfKey(const QString &key) const
{
    if (key.isEmpty()) {
        return nullptr;
    }
    for (int i = 0; i < count(); ++i) {
        const BoxGridItem *record = recordOf(item(i));
        if (record && record->Key() == key) {
            return item(i);
        }
    }
    return nullptr;
}

void DeskBoxList::setColour(const QStringList &keys, const QString &colour)
{
    bool changed = false;
    for (const QString &key : keys) {
        // Keys whose row went while the menu was open are skipped; the others still get the
        // colour.
        if (BoxGridItem *record = recordOf(rowOfKey(key))) {
            record->color = colour;
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    viewport()->update();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // The nearest parent that implements the interface is asked to save at once, and the walk
        // stops there. With no such parent the colour changes but no save is requested.
        if (auto *owner = dynamic_cast<IBoxListOwner *>(w)) {
            owner->boxSaveRequested();
            break;
        }
    }
}

namespace {

bool stillThere(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link to its target, so a link whose target is missing needs the second
    // test to count as present.
    return info.exists() || info.isSymLink();
}

} // namespace

void DeskBoxList::runItemMenuChoice(const ItemMenu &parts, QAction *chosen)
{
    // A click on the colour row may close the menu with no action or with the row's own. Any other
    // action wins over a click recorded on the row.
    if (parts.colourRow && parts.colourRow->clicked() && (!chosen || chosen == parts.colourAction)) {
        const int slot = boxColourRowHit(parts.colourRow->geometry(), parts.colourRow->clickPos());
        if (slot >= 0) {
            // Slots 0 to 7 index the colour table and higher ones set an empty colour: slot 3
            // takes kBoxItemColours[3], slot 8 the empty string. A negative slot hit nothing and
            // leaves the colours alone.
            setColour(parts.keys, slot < 8 ? QString::fromLatin1(kBoxItemColours[slot]) : QString());
        }
        return;
    }
    if (!chosen) {
        return;
    }
    if (chosen == parts.renameAction) {
        // Only the clicked item is renamed, however many are selected. If its row has gone but the
        // file is still there, nothing is said.
        if (QListWidgetItem *row = rowOfKey(parts.clickedKey)) {
            renameItem(row);
        } else if (!parts.clickedPath.isEmpty() && !stillThere(parts.clickedPath)) {
            // The file went while the menu was open: the box of a rename that failed for it.
            platform::box::warning(messageParentFor(this), QCoreApplication::translate("GlobalStrings", "Dovrel"),
                                   renameFailureText(parts.clickedPath, ENOENT));
        }
        return;
    }
    if (chosen == parts.todoAction) {
        // A file gone meanwhile is no path to add: it is said, as the other entries say it.
        const QStringList paths = todoPathsOrSay(parts.paths, messageParentFor(this));
        IDesktopWindow *desk = desktopWindow();
        ITodoManager *todos = desk ? desk->todoManager() : nullptr;
        // The desktop window or its to-do manager may be absent; then nothing is added.
        if (paths.isEmpty() || !todos) {
            return;
        }
        const int added = todos->AddFileTodos(paths, std::string());
        // The to-do window and the message appear only if at least one entry was added.
        if (added > 0) {
            todos->ShowTodoWindow();
            platform::box::information(messageParentFor(this), tr("待办清单"), tr("已加入 %1 条待办。").arg(added),
                                       QMessageBox::Ok);
        }
        return;
    }
    platform::ShellVerb verb;
    if (platform::ShellItemMenu::verbOfAction(chosen, verb)) {
        // Acts on the paths gathered when the menu was built, so a selection that changed
        // meanwhile does not alter which files are affected.
        runItemVerb(verb, parts.paths, messageParentFor(this));
    }
}

QMenu *DeskBoxList::buildBlankMenu()
{
    auto *menu = new QMenu(this);
    QMenu *view = menu->addMenu(tr("查看"));
    view->setMinimumWidth(200);
    const std::pair<const char *, int> views[] = {{QT_TR_NOOP("大图标"), 96},
                                                  {QT_TR_NOOP("中图标"), 48},
                                                  {QT_TR_NOOP("小图标"), 32},
                                                  {QT_TR_NOOP("列表模式"), kBoxSmallView}};
    for (const auto &entry : views) {
        QAction *action = view->addAction(tr(entry.first));
        action->setCheckable(true);
        // The number beside each name is the value kept in viewType_, so at most one entry is
        // checked.
        action->setChecked(viewType_ == entry.second);
        // Copied because the action fires after this loop and its local table are gone; the sort
        // modes and new-file types below are copied for the same reason.
        const int type = entry.second;
        connect(action, &QAction::triggered, this, [this, type] {
            viewType_ = type;
            applyView(false);
            signalContentChanged(); // the tab's view is kept with the box
        });
    }
    QMenu *sort = menu->addMenu(tr("排序方式"));
    sort->setMinimumWidth(200);
    const std::pair<const char *, int> sorts[] = {{QT_TR_NOOP("名称"), 1},
                                                  {QT_TR_NOOP("大小"), 2},
                                                  {QT_TR_NOOP("项目类型"), 3},
                                                  {QT_TR_NOOP("修改日期"), 4}};
    for (const auto &entry : sorts) {
        const int mode = entry.second;
        // The number is the mode for sortBy(), where choosing the same entry again turns the
        // direction round.
        connect(sort->addAction(tr(entry.first)), &QAction::triggered, this, [this, mode] { sortBy(mode); });
    }
    QMenu *fresh = menu->addMenu(tr("新建"));
    connect(fresh->addAction(QFileIconProvider().icon(QFileIconProvider::Folder), tr("文件夹")), &QAction::triggered,
            this, &DeskBoxList::createNewFolder);
    fresh->addSeparator();
    for (const NewFileType &type : newFileTypes()) {
        const QString name = type.name;
        const QString extension = type.extension;
        connect(fresh->addAction(type.icon, type.name), &QAction::triggered, this,
                [this, name, extension] { createNewFile(name, extension); });
    }
    addUserTemplateActions(fresh, this, [this](const QString &path) { createFromTemplate(path); });
    return menu;
}

QList<DeskBoxList::NewFileType> DeskBoxList::newFileTypes()
{
    QList<NewFileType> types;
    std::set<QString> registered;
    platform::RegValue classes;
    // If the list cannot be read, the menu still offers the built-in types.
    if (platform::Registry::getValue(platform::Hive::CurrentUser, kShellNewKey, "Classes", classes) ==
        platform::kOk) {
        for (const std::string &entry : classes.strings) {
            const QString c = QString::fromStdString(entry);
            // Folder already has its own entry at the top of the New menu.
            if (c.isEmpty() || c == QLatin1String("Folder") || c == QLatin1String(".lnk") ||
                c == QLatin1String(".library-ms")) {
                continue;
            }
            if (builtinNewTypes().count(c)) {
                // Remembers a built-in type that the registry lists too. If .txt is listed, it is
                // added here once and the last loop passes over it; if not, that loop adds it
                // under its translated name.
                registered.insert(c);
            }
            // Two lookups give the display name: the extension's default value names a class, and
            // that class's default value is the text. An extension .abc pointing to AbcFile shows
            // the default value of AbcFile.
            const QString progId = defaultRegistryValue(c);
            // The icon is asked for by a made-up path such as /tmp.txt, of which only the
            // extension matters.
            types.push_back({c, progId.isEmpty() ? QString() : defaultRegistryValue(progId),
                             iconForPath(QStringLiteral("/tmp") + c)});
        }
    }
    for (const auto &entry : builtinNewTypes()) {
        if (!registered.count(entry.first)) {
            types.push_back({entry.first, tr(entry.second), iconForPath(QStringLiteral("/tmp") + entry.first)});
        }
    }
    return types;
}
