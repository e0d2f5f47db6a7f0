// The task list's menus, questions and editors while what they were opened
// for changes from elsewhere (another window, a reminder, a repeat): the task
// deleted, a tag deleted, the task's tags changed, the list closed. What the
// user chooses afterwards acts on the task as it is then, or on nothing.
#include "TodoListTestSupport.h"

#include "support/QtWait.h"
#include "support/WhileWaiting.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <functional>

namespace todotest {
namespace {

using dvtest::ModalAnswerer;
using dvtest::WhileWaiting;

// A line of text typed into an input dialog, then OK; other dialogs accepted.
ModalAnswerer::Answer typeThenOk(const QString &text)
{
    return [text](QWidget *widget) {
        if (auto *input = qobject_cast<QInputDialog *>(widget)) {
            input->setTextValue(text);
            input->accept();
            return;
        }
        ModalAnswerer::acceptDialog()(widget);
    };
}

bool hasTag(const JSTodoNode &task, const std::string &tagId)
{
    return std::find(task.tag_ids.begin(), task.tag_ids.end(), tagId) != task.tag_ids.end();
}

class TodoWhileWaitingTest : public TodoListTest {};

TEST_F(TodoWhileWaitingTest, ATaskDeletedWhileItsMenuOrDialogWaitsTakesNothingAfterwards)
{
    const struct {
        const char *what;
        std::function<void(DeskTodoList &, const QString &)> open;
        ModalAnswerer::Answer answer;
    } cases[] = {
        {"menu, done", [](DeskTodoList &l, const QString &id) { l.DeskTodoList::showTaskMenu(id, QPoint(40, 40)); },
         ModalAnswerer::chooseMenuAction(QStringLiteral("标记为已完成"))},
        {"menu, note", [](DeskTodoList &l, const QString &id) { l.DeskTodoList::showTaskMenu(id, QPoint(40, 40)); },
         ModalAnswerer::chooseMenuAction(QStringLiteral("备注..."))},
        {"menu, delete", [](DeskTodoList &l, const QString &id) { l.DeskTodoList::showTaskMenu(id, QPoint(40, 40)); },
         ModalAnswerer::chooseMenuAction(QStringLiteral("删除任务"))},
        {"due menu", [](DeskTodoList &l, const QString &id) { l.DeskTodoList::showDueMenu(id, QPoint(40, 40)); },
         ModalAnswerer::chooseMenuAction(QStringLiteral("明天"))},
        {"subtask title", [](DeskTodoList &l, const QString &id) { l.DeskTodoList::addSubtask(id); },
         typeThenOk(QStringLiteral("child"))},
        {"note", [](DeskTodoList &l, const QString &id) { l.DeskTodoList::editNote(id); },
         ModalAnswerer::acceptDialog()},
        {"repeat", [](DeskTodoList &l, const QString &id) { l.DeskTodoList::editRepeat(id); },
         ModalAnswerer::acceptDialog()},
    };
    makeList();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = add(QStringLiteral("Task"));
        const int before = int(manager->Todos().size());
        list->calls.clear();
        WhileWaiting waiting([&](QWidget *) { ASSERT_TRUE(manager->DeleteTodo(id, true)); },
                             [&] { return !manager->FindTodo(id); }, c.answer);
        c.open(*list, QString::fromStdString(id));
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        EXPECT_FALSE(manager->FindTodo(id)) << "not brought back";
        EXPECT_EQ(int(manager->Todos().size()), before - 1) << "nothing added in its place";
        EXPECT_TRUE(list->calls.isEmpty()) << list->calls.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(waiting.laterTitles().size() + waiting.laterDialogs(), 0) << "nothing more was asked";
    }
}

// The tag menu while another window deletes a tag or gives the task another
// one: a deleted tag is not given back, a tag given meanwhile is kept.
TEST_F(TodoWhileWaitingTest, TheTagMenuActsOnTheTagsAsTheyAreWhenChosen)
{
    const std::string id = add(QStringLiteral("Tagged"));
    const std::string red = manager->AddTag(QStringLiteral("红"), QString(), false);
    const std::string blue = manager->AddTag(QStringLiteral("蓝"), QString(), false);
    makeList();
    {
        WhileWaiting deleted([&](QWidget *) { ASSERT_TRUE(manager->DeleteTag(red)); },
                             [] { return true; }, ModalAnswerer::chooseMenuAction(QStringLiteral("红")));
        list->DeskTodoList::showTagMenu(QString::fromStdString(id), QPoint(40, 40));
        ASSERT_TRUE(deleted.answered());
    }
    EXPECT_FALSE(hasTag(task(id), red)) << "a deleted tag is not given";
    {
        WhileWaiting given([&](QWidget *) { ASSERT_TRUE(manager->SetTodoTags(id, {blue})); }, [] { return true; },
                           ModalAnswerer::chooseMenuAction(QStringLiteral("新建标签...")), typeThenOk(QStringLiteral("绿")));
        list->DeskTodoList::showTagMenu(QString::fromStdString(id), QPoint(40, 40));
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return given.answered(); }));
    }
    const JSTodoNode now = task(id);
    EXPECT_TRUE(hasTag(now, blue)) << "the tag given meanwhile is kept";
    EXPECT_EQ(now.tag_ids.size(), 2u) << "and the new one added to it";
}

// The list closed (its window rebuilt for another screen) while its task
// menu waits: the menu goes with it, the task stays.
TEST_F(TodoWhileWaitingTest, AListClosedWhileItsMenuWaitsTakesTheMenuAlong)
{
    const std::string id = add(QStringLiteral("Stays"));
    makeList();
    QPointer<RecordingTodoList> watched(list);
    WhileWaiting waiting([&](QWidget *) { delete watched.data(); }, [&] { return !watched; },
                         ModalAnswerer::chooseMenuAction(QStringLiteral("删除任务")));
    list->DeskTodoList::showTaskMenu(QString::fromStdString(id), QPoint(40, 40));
    list = nullptr;
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
    EXPECT_TRUE(waiting.windowWent());
    EXPECT_TRUE(manager->FindTodo(id));
}

// The in-place title editor holds the task by its id: a task deleted while it
// is edited is not brought back by Return.
TEST_F(TodoWhileWaitingTest, TheTitleEditorOfADeletedTaskChangesNothing)
{
    const std::string id = add(QStringLiteral("Old"));
    makeList();
    list->beginTitleEdit(rowIndex(QStringLiteral("Old")));
    auto *editor = list->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(manager->DeleteTodo(id, true));
    editor->setText(QStringLiteral("New"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(manager->FindTodo(id));
    EXPECT_TRUE(std::none_of(manager->Todos().begin(), manager->Todos().end(),
                             [](const JSTodoNode &t) { return t.title == QStringLiteral("New"); }));
}

} // namespace
} // namespace todotest
