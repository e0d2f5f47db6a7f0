/*
 * Drives a real task list widget with mouse events and reads back the rows it shows. The recording
 * list replaces the handlers for menus, editors and files with text entries in calls, so a test
 * checks a click by the entry it leaves. The fixture starts the manager in SetUp, the test then
 * adds its tasks, and makeList builds the host and the list and ties them to the manager's change
 * signal. The row, zone and click helpers read the live widget, so they need makeList first.
 */
#pragma once
// A task list on a real manager inside a dark host widget, rebuilt on every
// change as the to-do window does, with the row commands recorded.
#include "ManagerTestSupport.h"

#include "dovrel/todo/list/DeskTodoList.h"
#include "dovrel/todo/list/TodoItemDelegate.h"
#include "dovrel/todo/manager/TodoRepeatText.h"
#include "dovrel/todo/list/TodoRowZones.h"

#include <QApplication>
#include <QAction>
#include <QListWidgetItem>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <memory>

namespace todotest {

// The entries of a popup menu: texts, "--" for separators, " (off)" after disabled ones.
inline QStringList todoMenuEntries(QWidget *popup)
{
    QStringList entries;
    // The cast is unchecked: the popup passed in must be a QMenu and not null.
    for (QAction *action : static_cast<QMenu *>(popup)->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("--")
                                          : action->text() + (action->isEnabled() ? "" : " (off)"));
    }
    return entries;
}

class RecordingTodoList : public DeskTodoList {
public:
    using DeskTodoList::DeskTodoList;
    void showDueMenu(const QString &id, const QPoint &) override { calls << QStringLiteral("due ") + titleOf(id); }
    bool editRepeat(const QString &id) override
    {
        calls << QStringLiteral("repeat ") + titleOf(id);
        // The task stays as it is; the call leaves nothing but its record.
        return false;
    }
    void showTaskMenu(const QString &id, const QPoint &) override { calls << QStringLiteral("menu ") + titleOf(id); }
    void showArchiveMenu(const QPoint &) override { calls << QStringLiteral("archive"); }
    void editNote(const QString &id) override { calls << QStringLiteral("note ") + titleOf(id); }
    void openTaskFile(const QString &id) override { calls << QStringLiteral("open ") + titleOf(id); }

    // Looks the title up when the call is recorded, so an entry reads like "menu Buy milk" even if
    // the task is renamed later. An id the manager does not find gives "?".
    QString titleOf(const QString &id) const
    {
        JSTodoNode task;
        return manager->FindTodo(id.toStdString(), &task) ? task.title : QStringLiteral("?");
    }
    QStringList calls;
};

class TodoListTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        start();
    }
    void TearDown() override
    {
        // The widgets go before ManagerTest::TearDown resets the manager, because the list holds a
        // plain pointer to it.
        list = nullptr;
        host.reset();
        ManagerTest::TearDown();
    }

    // Creates the list (once the tasks exist) in a shown host of the given size.
    RecordingTodoList &makeList(double scale = 1.0, QSize size = QSize(420, 320))
    {
        host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_StyledBackground);
        host->setStyleSheet(QStringLiteral("background:rgb(40,40,45);"));
        host->resize(size);
        list = new RecordingTodoList(host.get(), manager.get(), scale);
        list->setGeometry(QRect(QPoint(0, 0), size));
        // Set before the first rebuild, so that the rows are built for this list. The manager must
        // already have at least one list, as firstList() reads the front one.
        list->listId = firstList();
        QObject::connect(manager.get(), &DVTodoManager::sigDataChanged, list, &DeskTodoList::rebuild);
        list->rebuild();
        host->show();
        QApplication::setActiveWindow(host.get());
        return *list;
    }

    std::string add(const QString &title) { return manager->AddTodo(firstList(), title, std::string()); }
    std::string sub(const std::string &parent, const QString &title) { return manager->AddSubtask(parent, title); }

    // The shown rows as titles indented by two blanks per depth level.
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem *item = list->item(i);
            out << QString(2 * item->data(DepthRole).toInt(), QLatin1Char(' ')) + item->text();
        }
        return out;
    }
    // The first row with exactly this text wins, so a test needs distinct titles. Without a match
    // the index is invalid.
    QModelIndex rowIndex(const QString &title) const
    {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == title) {
                return list->model()->index(i, 0);
            }
        }
        return QModelIndex();
    }
    // Works out the flags from the item's own roles: a progress text means the task has children,
    // a rule other than 0 means it repeats. The zones lie in viewport coordinates, which is what
    // click() and doubleClick() expect. Ask again after a rebuild or a scroll, since visualRect
    // moves.
    TodoRowZones zones(const QString &title) const
    {
        const QModelIndex index = rowIndex(title);
        TodoRowFlags flags;
        flags.hasChildren = !index.data(ProgressRole).toString().isEmpty();
        flags.hasRepeat = index.data(RepeatRuleRole).toInt() != 0;
        flags.hasFile = !index.data(FilePathRole).toString().isEmpty();
        flags.dueRoom = todoDueRoom(list->font(), list->scale);
        return todoRowZones(list->visualRect(index), list->scale, index.data(DepthRole).toInt(), flags);
    }
    void click(const QPoint &p) { QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    void doubleClick(const QPoint &p) { QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    // Returns a copy, so call it again to see a later change.
    JSTodoNode task(const std::string &id) const
    {
        JSTodoNode node;
        manager->FindTodo(id, &node);
        return node;
    }

    std::unique_ptr<QWidget> host;
    RecordingTodoList *list = nullptr;
};

} // namespace todotest
