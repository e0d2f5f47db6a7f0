// The task menu, the tag menu and adding subtasks, answered through the real
// popups and dialogs.
#include "TodoListTestSupport.h"
#include "TodoTestShots.h"

#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace todotest {
namespace {

// Answers an input dialog with a text, a message box with a button.
dvtest::ModalAnswerer::Answer todoTypeOrPress(const QString &text, QMessageBox::StandardButton button)
{
    // The text and button are captured by value because the answer runs after this function has
    // returned. A widget of another kind is left as it is.
    return [text, button](QWidget *widget) {
        if (auto *input = qobject_cast<QInputDialog *>(widget)) {
            input->setTextValue(text);
            input->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            // A box without the wanted button gets OK instead. Passing {} as the button, as the
            // tag test does, therefore means OK.
            box->button(box->button(button) ? button : QMessageBox::Ok)->click();
        }
    };
}

class TodoTaskMenuTest : public TodoListTest {
protected:
    // Opens the task menu, notes its entries before anything is chosen, then triggers the choice,
    // or just closes the menu when the choice is empty. If no menu opens the list stays empty,
    // which is how the locked case is recognised.
    QStringList runTaskMenu(const std::string &id, const QString &choice, bool shot = false)
    {
        QStringList entries;
        // Dialogs that a chosen entry opens are rejected, so only what an entry does without a
        // confirmed dialog takes effect here.
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), [&](QWidget *popup) {
            entries = todoMenuEntries(popup);
            if (shot) {
                saveTestShot(popup->grab().toImage(), QStringLiteral("todo-task-menu"));
            }
            if (choice.isEmpty()) {
                popup->close();
            } else {
                dvtest::ModalAnswerer::chooseMenuAction(choice)(popup);
            }
        });
        // The qualified name calls DeskTodoList's own method even where the list's class overrides
        // it. The call has to return only after the popup was answered, because entries is handed
        // back right after it.
        list->DeskTodoList::showTaskMenu(QString::fromStdString(id), QPoint(50, 50));
        return entries;
    }
};

TEST_F(TodoTaskMenuTest, EntriesFollowTheTaskState)
{
    const std::string open = add(QStringLiteral("Open"));
    const std::string done = add(QStringLiteral("Done"));
    // This task is done and has a file, so its menu differs from the open one in both respects:
    // the first entry reopens it, and the single file entry becomes one to open and one to unlink.
    manager->SetTodoDone(done, true, true);
    manager->SetTodoFile(done, "/tmp/a.txt");
    const std::string level2 = sub(open, QStringLiteral("L2"));
    const std::string level3 = sub(level2, QStringLiteral("L3"));
    makeList();

    // In these lists "--" stands for a separator, and " (off)" after a text marks a disabled
    // entry.
    EXPECT_EQ(runTaskMenu(open, QString(), true),
              QStringList({"标记为已完成", "截止日期", "优先级", "关联文件...", "重复...", "标签...", "添加子任务",
                           "备注...", "--", "删除任务"}));
    EXPECT_EQ(runTaskMenu(done, QString()),
              QStringList({"标记为未完成", "截止日期", "优先级", "打开文件", "--", "取消关联文件", "重复...",
                           "标签...", "添加子任务", "备注...", "--", "删除任务"}));
    // The third level is the deepest, so the entry stays visible but disabled and names the limit.
    EXPECT_TRUE(runTaskMenu(level3, QString()).contains(QStringLiteral("添加子任务（已达 3 层上限） (off)")));
    // Goes up to 49 children, where adding must still be offered; the 50th, added below, turns the
    // entry off.
    for (int i = 0; i < 49; ++i) {
        sub(done, QStringLiteral("S%1").arg(i));
    }
    EXPECT_TRUE(runTaskMenu(done, QString()).contains(QStringLiteral("添加子任务")));
    sub(done, QStringLiteral("S49"));
    EXPECT_TRUE(runTaskMenu(done, QString()).contains(QStringLiteral("添加子任务（已达 50 个上限） (off)")));

    runTaskMenu(open, QStringLiteral("标记为已完成"));
    EXPECT_TRUE(task(open).is_done);
    // The helper rejects dialogs and the task still goes, so deleting this childless task doesn't
    // depend on a confirmed question.
    runTaskMenu(level3, QStringLiteral("删除任务"));
    EXPECT_FALSE(manager->FindTodo(level3));
    list->setLocked(true);
    EXPECT_TRUE(runTaskMenu(open, QString()).isEmpty()); // no menu while locked
}

TEST_F(TodoTaskMenuTest, SubtaskQuestionFromTheTwentiethAndLimits)
{
    const std::string parent = add(QStringLiteral("Parent"));
    // Twenty children, S0 to S19, is the first count at which adding another one asks for
    // confirmation.
    for (int i = 0; i < 20; ++i) {
        sub(parent, QStringLiteral("S%1").arg(i));
    }
    makeList();
    // Collapsed beforehand, so that the check after the successful add can tell whether the parent
    // was opened again.
    list->collapsedIds.insert(parent);
    {
        // Answering No must leave the count at 20 even though a title is at hand. The inner block
        // removes this answerer before the next one is installed.
        dvtest::ModalAnswerer answerer(todoTypeOrPress(QStringLiteral("  Extra  "), QMessageBox::No), {});
        list->DeskTodoList::addSubtask(QString::fromStdString(parent));
        EXPECT_TRUE(answerer.dialogTexts().contains(QStringLiteral("这个任务已经有 20 个子任务了，还要继续加吗？")));
    }
    EXPECT_EQ(manager->ChildCount(parent), 20);
    {
        dvtest::ModalAnswerer answerer(todoTypeOrPress(QStringLiteral("  Extra  "), QMessageBox::Yes), {});
        list->DeskTodoList::addSubtask(QString::fromStdString(parent));
    }
    EXPECT_EQ(manager->ChildCount(parent), 21);
    // The new child comes last, and its title has lost the spaces typed around it.
    EXPECT_EQ(manager->GetChildren(parent).back().title, QStringLiteral("Extra"));
    EXPECT_EQ(list->collapsedIds.count(parent), 0u); // the new row shows

    // Numbers 21 to 49 are 29 more children, which with the 21 present reaches the limit of 50.
    for (int i = 21; i < 50; ++i) {
        sub(parent, QStringLiteral("S%1").arg(i));
    }
    dvtest::ModalAnswerer answerer(todoTypeOrPress(QStringLiteral("More"), QMessageBox::Yes), {});
    list->DeskTodoList::addSubtask(QString::fromStdString(parent));
    // One dialog in total means the refusal comes alone, with neither a title prompt nor the
    // question. The assertion also guards the reading of the first text below.
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_TRUE(answerer.dialogTexts().front().startsWith(QStringLiteral("这个任务已经有 50 个子任务了，最多 50 个。")));
    EXPECT_EQ(manager->ChildCount(parent), 50);
}

TEST_F(TodoTaskMenuTest, TagsNewMatchingClearAndDelete)
{
    const std::string id = add(QStringLiteral("Task"));
    const std::string work = manager->AddTag(QStringLiteral("Work"), QString(), false);
    makeList();
    // Works like runTaskMenu but for the tag menu, with a caller-supplied answer for the dialogs
    // that an entry opens.
    const auto runTagMenu = [&](const QString &choice, dvtest::ModalAnswerer::Answer dialog) {
        QStringList entries;
        dvtest::ModalAnswerer answerer(dialog, [&](QWidget *popup) {
            entries = todoMenuEntries(popup);
            dvtest::ModalAnswerer::chooseMenuAction(choice)(popup);
        });
        list->DeskTodoList::showTagMenu(QString::fromStdString(id), QPoint(50, 50));
        return entries;
    };
    // Typing " work " finds "Work", since spaces around the name and case don't count, so the task
    // gets the existing id and not that of a second tag.
    const QStringList entries = runTagMenu(QStringLiteral("新建标签..."), todoTypeOrPress(QStringLiteral(" work "), {}));
    EXPECT_TRUE(entries.contains(QStringLiteral("删除标签...")));
    EXPECT_EQ(task(id).tag_ids, std::vector<std::string>({work})); // the existing tag, case ignored
    runTagMenu(QStringLiteral("清除标签"), {});
    EXPECT_TRUE(task(id).tag_ids.empty());
    runTagMenu(QStringLiteral("Work"), {});
    EXPECT_EQ(task(id).tag_ids, std::vector<std::string>({work}));
    // The same answer serves whichever dialogs come up: an input dialog gets the name, a message
    // box gets OK.
    runTagMenu(QStringLiteral("删除标签..."), todoTypeOrPress(QStringLiteral("Work"), {}));
    EXPECT_FALSE(manager->FindTag(work));
    // Only built-in tags are left: no delete entry.
    const QStringList after = runTagMenu(QStringLiteral("清除标签"), {});
    EXPECT_FALSE(after.contains(QStringLiteral("删除标签...")));
    EXPECT_TRUE(after.contains(QStringLiteral("新建标签...")));
}

} // namespace
} // namespace todotest
