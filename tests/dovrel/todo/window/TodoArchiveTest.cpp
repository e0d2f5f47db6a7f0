// Archiving the selected tasks into the box that the list is tied to.
#include "TodoFakeDesktop.h"
#include "TodoListTestSupport.h"

#include "support/ModalAnswerer.h"

namespace todotest {
namespace {

class TodoArchiveTest : public TodoListTest {
protected:
    void TearDown() override
    {
        // host_ is a member of this fixture, so it must be unregistered before the fixture is
        // destroyed.
        setHostWindow(nullptr);
        TodoListTest::TearDown();
    }
    // Opens the archive menu, picks its first entry, accepts the message box that follows and
    // hands back the entries seen. When no menu opens, the popup callback never runs and the
    // result stays empty, which is how the test recognises an untied list.
    QStringList archive(QStringList *messages)
    {
        QStringList entries;
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::acceptDialog(), [&](QWidget *popup) {
            entries = todoMenuEntries(popup);
            dvtest::ModalAnswerer::chooseMenuAction(entries.value(0))(popup);
        });
        // The qualified name calls DeskTodoList's own version, past any override in a derived
        // class.
        list->DeskTodoList::showArchiveMenu(QPoint(40, 40));
        *messages = answerer.dialogTexts();
        return entries;
    }
    FakeTodoHost host_;
};

TEST_F(TodoArchiveTest, SelectedTasksAreDoneAndTheirFilesGoToTheBox)
{
    setHostWindow(&host_);
    host_.desk.label = QStringLiteral("资料");
    const std::string a = add(QStringLiteral("A"));
    const std::string b = add(QStringLiteral("B"));
    const std::string c = add(QStringLiteral("C"));
    manager->SetTodoFile(a, "/tmp/a.txt");
    manager->SetTodoFile(c, "/tmp/c.txt");
    manager->SetTodoRepeat(b, kRepeatDaily, 1);
    makeList();

    // Not tied to a box: no menu at all.
    list->selectAll();
    QStringList messages;
    EXPECT_TRUE(archive(&messages).isEmpty());

    manager->SetListBox(firstList(), "box-1");
    list->selectAll();
    const size_t before = manager->Todos().size();
    EXPECT_EQ(archive(&messages), QStringList{QStringLiteral("归档到盒子「资料」")});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("已归档 3 条任务，其中 1 个文件放进盒子。"));
    // Task b has no file, so two paths reach the box. The message above still reports 1 file, so
    // its number is not simply the count of paths handed over.
    EXPECT_EQ(host_.desk.boxes.received, (QStringList{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/c.txt")}));
    for (const std::string &id : {a, b, c}) {
        JSTodoNode task;
        ASSERT_TRUE(manager->FindTodo(id, &task));
        EXPECT_TRUE(task.is_done);
    }
    EXPECT_EQ(manager->Todos().size(), before); // no next occurrence of the repeating task
}

} // namespace
} // namespace todotest
