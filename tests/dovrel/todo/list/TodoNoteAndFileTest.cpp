// The note dialog and opening linked files, with the desktop's URL handler
// captured.
#include "TodoListTestSupport.h"
#include "TodoUrlRecorder.h"

#include "support/ModalAnswerer.h"

#include <QDesktopServices>
#include <QDialog>
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QTextEdit>

namespace todotest {
namespace {

// Sends every "file" URL opened through QDesktopServices to the recorder, so a test can see what
// would be opened without starting a program on the machine.
class TodoNoteAndFileTest : public TodoListTest {
protected:
    void SetUp() override
    {
        TodoListTest::SetUp();
        // The handler is called by slot name, so the recorder needs an invokable "open" that takes
        // a URL. A misspelt name would show up at run time, not when building.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    }
    void TearDown() override
    {
        // The registration is global and points at a member of this fixture. It has to go before
        // the recorder is destroyed, or a later open would reach a dead object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        TodoListTest::TearDown();
    }
    TodoUrlRecorder recorder;
};

TEST_F(TodoNoteAndFileTest, NoteIsKeptUntrimmedAndCancelKeepsIt)
{
    const std::string id = add(QStringLiteral("Task"));
    makeList();
    // Makes the answer for one dialog. The text is captured by value, because the inner function
    // runs later, inside the dialog's event loop, when the argument is gone.
    const auto typeNote = [](const QString &text) {
        return [text](QWidget *widget) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            dialog->findChild<QTextEdit *>()->setPlainText(text);
            dialog->accept();
        };
    };
    {
        // Has to exist before the call, since editNote does not return until its dialog is closed.
        // The block ends its life before the next answerer is set up.
        dvtest::ModalAnswerer answerer(typeNote(QStringLiteral("  two lines\n  kept  ")), {});
        // The qualified name runs the real command; a plain call would reach the fixture's
        // override, which just logs it.
        list->DeskTodoList::editNote(QString::fromStdString(id));
    }
    // Leading blanks, the line break and trailing blanks must all survive, unlike a title, where a
    // blank entry is refused.
    EXPECT_EQ(task(id).note, QStringLiteral("  two lines\n  kept  "));
    {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), {});
        list->DeskTodoList::editNote(QString::fromStdString(id));
    }
    EXPECT_EQ(task(id).note, QStringLiteral("  two lines\n  kept  "));
}

TEST_F(TodoNoteAndFileTest, OpeningLinkedFiles)
{
    // The blank and the '#' are there on purpose: parsed as URL text, everything after '#' would
    // become a fragment and the path would be cut short.
    const std::string doc = env().path("files/plan #1.txt");
    ASSERT_TRUE(dvtest::writeFile(doc, "plan"));
    const std::string tool = env().path("files/run.sh");
    ASSERT_TRUE(dvtest::writeFile(tool, "#!/bin/sh\n"));
    // The owner's execute permission makes this file a program in the list's eyes, so opening it
    // needs a confirmation.
    QFile::setPermissions(QString::fromStdString(tool), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string launcher = env().path("files/app.desktop");
    ASSERT_TRUE(dvtest::writeFile(launcher, "[Desktop Entry]\n"));
    const std::string docTask = add(QStringLiteral("Doc"));
    manager->SetTodoFile(docTask, doc);
    const std::string toolTask = add(QStringLiteral("Tool"));
    manager->SetTodoFile(toolTask, tool);
    const std::string launcherTask = add(QStringLiteral("Launcher"));
    manager->SetTodoFile(launcherTask, launcher);
    const std::string goneTask = add(QStringLiteral("Gone"));
    // This path is not created, so the task links to a file that does not exist.
    manager->SetTodoFile(goneTask, env().path("files/gone.txt"));
    makeList();

    {
        dvtest::ModalAnswerer answerer;
        list->DeskTodoList::openTaskFile(QString::fromStdString(docTask));
        // A plain document opens at once, with no question asked.
        EXPECT_EQ(answerer.dialogCount(), 0);
    }
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.front(), QUrl::fromLocalFile(QString::fromStdString(doc)));
    EXPECT_EQ(recorder.urls.front().toLocalFile().toStdString(), doc); // the '#' stays in the path

    {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), {});
        list->DeskTodoList::openTaskFile(QString::fromStdString(toolTask));
        ASSERT_EQ(answerer.dialogCount(), 1);
        EXPECT_TRUE(answerer.dialogTexts().front().contains(QStringLiteral("run.sh")));
    }
    {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), {});
        list->DeskTodoList::openTaskFile(QString::fromStdString(launcherTask));
        // The launcher was not made executable here, yet it also needs a confirmation that names
        // the file.
        ASSERT_EQ(answerer.dialogCount(), 1);
        EXPECT_TRUE(answerer.dialogTexts().front().contains(QStringLiteral("app.desktop")));
    }
    EXPECT_EQ(recorder.urls.size(), 1); // "No" runs nothing
    {
        // Presses the real Yes button rather than accepting the dialog, since the result of a
        // message box is the button that was clicked.
        dvtest::ModalAnswerer answerer(
            [](QWidget *widget) { qobject_cast<QMessageBox *>(widget)->button(QMessageBox::Yes)->click(); }, {});
        list->DeskTodoList::openTaskFile(QString::fromStdString(toolTask));
    }
    // One URL from the document and one from the confirmed tool; the two refusals added none.
    ASSERT_EQ(recorder.urls.size(), 2);
    EXPECT_EQ(recorder.urls.back(), QUrl::fromLocalFile(QString::fromStdString(tool)));

    dvtest::ModalAnswerer answerer;
    list->DeskTodoList::openTaskFile(QString::fromStdString(goneTask));
    // A missing file gives one message with its full path, and the count of URLs stays at 2.
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTitles().front(), QStringLiteral("待办清单"));
    EXPECT_EQ(answerer.dialogTexts().front(),
              QStringLiteral("文件已不存在：\n") + QString::fromStdString(env().path("files/gone.txt")));
    EXPECT_EQ(recorder.urls.size(), 2);
}

} // namespace
} // namespace todotest
