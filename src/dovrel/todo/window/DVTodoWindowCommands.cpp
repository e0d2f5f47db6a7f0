// The commands on whole to-do lists: the tab bar's menu, new list, rename,
// colour, box link, export, import and delete.
#include "dovrel/todo/window/DVTodoWindow.h"

#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/ui/UserFileFolders.h"
#include "dovrel/notes/DesktopLayerDialogs.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/data/TodoTextFormat.h"
#include "platform/fs/AtomicFile.h"
#include "platform/gui/NestedLoop.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>

#include <algorithm>

namespace {

// The colours a list can take: the stored value and the name shown beside its swatch.
struct ListColor {
    const char *value;
    const char *name;
};
const ListColor kListColors[] = {
    {"#e05252", QT_TRANSLATE_NOOP("DVTodoWindow", "红色")}, {"#e08a3c", QT_TRANSLATE_NOOP("DVTodoWindow", "橙色")},
    {"#d8c23c", QT_TRANSLATE_NOOP("DVTodoWindow", "黄色")}, {"#5cb85c", QT_TRANSLATE_NOOP("DVTodoWindow", "绿色")},
    {"#3cb0a8", QT_TRANSLATE_NOOP("DVTodoWindow", "青色")}, {"#4a90d9", QT_TRANSLATE_NOOP("DVTodoWindow", "蓝色")},
    {"#8a6fd0", QT_TRANSLATE_NOOP("DVTodoWindow", "紫色")}, {"#b0b0b0", QT_TRANSLATE_NOOP("DVTodoWindow", "灰色")}};
// Larger import files are refused unread.
constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

const JSTodoList *todoListById(const DVTodoManager *manager, const std::string &listId)
{
    const int index = manager->FindListIndex(listId);
    return index < 0 ? nullptr : &manager->Lists()[size_t(index)];
}

} // namespace

bool writeTodoExportFile(const QString &path, const QString &text, QString *why)
{
    // The user's own file, where the user meant it: through a link of theirs, emptied and written.
    return writeChosenFile(path, text.toUtf8(), why);
}

bool readTodoImportFile(const QString &path, QString *text)
{
    // The user's own file, wherever a link of theirs points: followed, unlike the program's own files.
    std::string read;
    if (platform::readWholeFile(QFile::encodeName(path).toStdString(), read, std::size_t(kMaxImportBytes),
                                platform::FinalLink::Follow) != platform::kOk)
        return false;
    QByteArray bytes(read.data(), int(read.size()));
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    *text = QString::fromUtf8(bytes);
    return true;
}

QWidget *DVTodoWindow::dialogParent()
{
    return isOnDesktopLayer(this) ? nullptr : this;
}

void DVTodoWindow::showListMenu(const QPoint &pos)
{
    if (!manager)
        return;
    // The menu waits in a loop of its own in which the window may be rebuilt
    // (a scale change) and lists deleted: a choice acts on the list by its id.
    platform::LoopWindow<QMenu> owned(this);
    QMenu &menu = *owned.get();
    QAction *newAction = menu.addAction(tr("新建清单"));
    QAction *renameAction = nullptr, *linkAction = nullptr, *unlinkAction = nullptr;
    QAction *exportAction = nullptr, *importAction = nullptr, *deleteAction = nullptr;
    const int tab = tabBar->tabAt(pos);
    std::string listId;
    QString tabText;
    if (tab >= 0) {
        listId = tabBar->tabData(tab).toString().toStdString();
        tabText = tabBar->tabText(tab);
        const JSTodoList *list = todoListById(manager, listId);
        renameAction = menu.addAction(tr("重命名清单"));
        menu.addSeparator();
        if (list && !list->box_id.empty())
            unlinkAction = menu.addAction(tr("取消关联盒子"));
        else
            linkAction = menu.addAction(tr("关联盒子..."));
        QMenu *colors = menu.addMenu(tr("清单颜色"));
        const QString current = list ? list->color : QString();
        QAction *none = colors->addAction(tr("无颜色"));
        none->setCheckable(true);
        none->setChecked(current.isEmpty());
        none->setData(QString());
        colors->addSeparator();
        for (const ListColor &listColor : kListColors) {
            const char *color = listColor.value;
            QAction *entry = colors->addAction(QIcon(colorDotPixmap(QLatin1String(color), scale)),
                                               tr(listColor.name));
            entry->setIconVisibleInMenu(true);
            entry->setCheckable(true);
            entry->setChecked(current.compare(QLatin1String(color), Qt::CaseInsensitive) == 0);
            entry->setData(QLatin1String(color));
        }
        menu.addSeparator();
        exportAction = menu.addAction(tr("导出清单..."));
        importAction = menu.addAction(tr("导入清单..."));
        menu.addSeparator();
        deleteAction = menu.addAction(tr("删除清单"));
    }
    QAction *chosen = platform::runMenu(owned.get(), tabBar->mapToGlobal(pos), this);
    if (!chosen)
        return;
    const QString id = QString::fromStdString(listId);
    if (chosen == newAction)
        newList();
    else if (chosen == renameAction)
        renameList(listId, tabText);
    else if (chosen == linkAction)
        linkListToBox(id);
    else if (chosen == unlinkAction)
        manager->SetListBox(listId, std::string());
    else if (chosen == exportAction)
        exportList(id);
    else if (chosen == importAction)
        importList(id);
    else if (chosen == deleteAction)
        askDeleteList(listId, tabText);
    else if (chosen->data().isValid() && !listId.empty())
        manager->SetListColor(listId, chosen->data().toString()); // changes only a different text
}

bool DVTodoWindow::askListName(const QString &title, const QString &value, QString *out)
{
    platform::LoopWindow<QInputDialog> dialog(dialogParent());
    dialog->setWindowTitle(title);
    dialog->setLabelText(tr("清单名称"));
    dialog->setTextValue(value);
    dialog->setWindowModality(Qt::ApplicationModal);
    showPopupNearWidget(dialog.get(), this, true);
    // False when this window went while the dialog waited.
    if (platform::runDialog(dialog.get(), this) != QDialog::Accepted || dialog->textValue().trimmed().isEmpty())
        return false;
    *out = dialog->textValue();
    return true;
}

void DVTodoWindow::renameList(const std::string &listId, const QString &current)
{
    QString name;
    if (askListName(tr("重命名清单"), current, &name) && manager)
        manager->RenameList(listId, name); // kept as entered, blanks included; a list deleted meanwhile is refused
}

void DVTodoWindow::askDeleteList(const std::string &listId, const QString &name)
{
    const QPointer<DVTodoWindow> alive(this);
    if (platform::box::question(dialogParent(), tr("删除清单"),
                                tr("删除清单「%1」？\n清单里的任务会一起删除。").arg(name),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes &&
        alive && manager)
        manager->DeleteList(listId); // by its id: one deleted meanwhile is refused
}

void DVTodoWindow::newList()
{
    QString name;
    if (!manager || !askListName(tr("新建清单"), tr("新建清单"), &name))
        return;
    const std::string listId = manager->AddList(name);
    if (!listId.empty())
        selectList(listId);
}

void DVTodoWindow::linkListToBox(const QString &listId)
{
    IDesktopWindow *desk = hostWindow() ? ::desktopWindow() : nullptr;
    if (!manager || listId.isEmpty() || !desk)
        return;
    const std::vector<std::pair<QString, std::string>> boxes = desk->ListBoxes();
    if (boxes.empty()) {
        platform::box::information(dialogParent(), tr("待办清单"), tr("当前没有盒子可以关联。"));
        return;
    }
    QStringList labels;
    for (const auto &box : boxes)
        labels << box.first;
    bool ok = false;
    const QPointer<DVTodoWindow> alive(this);
    const QString choice =
        QInputDialog::getItem(dialogParent(), tr("关联盒子"), tr("选择这个清单要关联的盒子："), labels, 0, false, &ok);
    if (!ok || !alive || platform::programEnding())
        return;
    // The boxes as they are now: a box removed while the question waited is linked to nothing.
    desk = hostWindow() ? ::desktopWindow() : nullptr;
    if (!desk)
        return;
    const std::vector<std::pair<QString, std::string>> now = desk->ListBoxes();
    for (const auto &box : boxes)
        if (box.first == choice) {
            const bool there =
                std::any_of(now.begin(), now.end(), [&](const auto &b) { return b.second == box.second; });
            if (there)
                desk->LinkTodoListToBox(listId.toStdString(), box.second);
            return;
        }
}

QString DVTodoWindow::tagNameForId(const std::string &tagId) const
{
    JSTodoTag tag;
    return (manager && manager->FindTag(tagId, &tag)) ? tag.name : QString();
}

void DVTodoWindow::exportList(const QString &listId)
{
    if (!manager || listId.isEmpty())
        return;
    const std::string id = listId.toStdString();
    const JSTodoList *found = todoListById(manager, id);
    if (!found)
        return;
    const QString name = found->name;
    // In the user's documents, or where the last export went.
    const QPointer<DVTodoWindow> alive(this);
    const platform::LoopWindow<QFileDialog> dialog(dialogParent(), tr("导出清单"), userFilesStartFolder());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setNameFilters({tr("文本文件 (*.txt)"), QStringLiteral("Markdown (*.md)")});
    dialog->selectFile(name + QStringLiteral(".txt"));
    if (execDialogFromDesktopLayer(dialog.get(), this) != QDialog::Accepted || dialog->selectedFiles().isEmpty() ||
        !alive || !manager)
        return;
    const QString path = dialog->selectedFiles().first();
    // The list as it is now, found again by its id: one deleted while the
    // dialog waited exports nothing.
    found = todoListById(manager, id);
    if (!found)
        return;
    const QString text = exportTodoList(*found, manager->GetTodosInTreeOrder(id),
                                        [this](const std::string &tagId) { return tagNameForId(tagId); });
    rememberUserFilesFolder(path);
    QString why;
    if (!writeTodoExportFile(path, text, &why))
        platform::box::warning(dialogParent(), tr("导出清单"),
                               tr("写文件失败：%1").arg(path) + QStringLiteral("\n\n") + why);
    else
        platform::box::information(dialogParent(), tr("导出清单"), tr("已导出到：%1").arg(path));
}

void DVTodoWindow::importList(const QString &listId)
{
    if (!manager || listId.isEmpty())
        return;
    const QPointer<DVTodoWindow> alive(this);
    const QString path = getOpenFileNameFromDesktopLayer(this, tr("导入清单"), QString(),
                                                         tr("文本文件 (*.txt);;Markdown (*.md);;所有文件 (*)"));
    // Into the list by its id: one deleted while the dialog waited takes nothing.
    if (path.isEmpty() || !alive || !manager || !todoListById(manager, listId.toStdString()))
        return;
    QString text;
    if (!readTodoImportFile(path, &text)) {
        platform::box::warning(dialogParent(), tr("导入清单"), tr("读文件失败：%1").arg(path));
        return;
    }
    const TodoImportResult result = rebuildTodosFromImport(*manager, listId.toStdString(), importTodoList(text));
    platform::box::information(dialogParent(), tr("导入清单"), result.summary);
}
