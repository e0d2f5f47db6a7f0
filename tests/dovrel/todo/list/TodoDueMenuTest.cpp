// The due-date menu and the due date-time dialog on a real manager with a
// fixed clock, answered through real popups and dialogs.
#include "TodoListTestSupport.h"

#include "support/ModalAnswerer.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QDialog>
#include <QMenu>
#include <QPushButton>

namespace todotest {
namespace {

class TodoDueMenuTest : public TodoListTest {
protected:
    // Opens the due menu of a task, records its entries and chooses `choice`
    // ("" closes it).
    QStringList runMenu(const std::string &id, const QString &choice,
                        dvtest::ModalAnswerer::Answer dialog = dvtest::ModalAnswerer::rejectDialog())
    {
        // Filled while showDueMenu runs, because the answerer handles the popup before that call
        // returns. The entries are read before the menu is closed or a choice is made.
        QStringList entries;
        dvtest::ModalAnswerer answerer(dialog, [&](QWidget *popup) {
            entries = todoMenuEntries(popup);
            if (choice.isEmpty()) {
                popup->close();
            } else {
                dvtest::ModalAnswerer::chooseMenuAction(choice)(popup);
            }
        });
        // The qualified name calls DeskTodoList's own version even if the class of `list`
        // overrides it.
        list->DeskTodoList::showDueMenu(QString::fromStdString(id), QPoint(100, 100));
        return entries;
    }
};

// The part shared by each expected menu below. Tests put a header in front or the current date
// behind it.
const QStringList kDueMenuEntries = {"今天", "明天", "下周一", "自定义…", "--", "清除截止日期"};

TEST_F(TodoDueMenuTest, HeadersFollowTheTaskKind)
{
    // The three tasks cover a parent, a child without a date and a single task with its own date.
    // The parent gets its date halfway through, so the same menus are seen before and after: the
    // child has no header until there is a date to inherit.
    const std::string parent = add(QStringLiteral("Trip"));
    const std::string leaf = sub(parent, QStringLiteral("Hotel"));
    const std::string own = add(QStringLiteral("Own"));
    manager->SetTodoDue(own, localTime(2026, 3, 20, 12, 0));
    makeList();

    EXPECT_EQ(runMenu(parent, QString()), QStringList({"整组按最晚的算（都还没设） (off)", "--"}) + kDueMenuEntries);
    EXPECT_EQ(runMenu(leaf, QString()), kDueMenuEntries);
    manager->SetTodoDue(parent, localTime(2026, 3, 12, 18, 0));
    EXPECT_EQ(runMenu(parent, QString()), QStringList({"整组按最晚的算：2026-03-12 (off)", "--"}) + kDueMenuEntries);
    EXPECT_EQ(runMenu(leaf, QString()), QStringList({"继承自父任务：2026-03-12 (off)", "--"}) + kDueMenuEntries);
    EXPECT_EQ(runMenu(own, QString()), kDueMenuEntries + QStringList({"--", "当前：2026-03-20 (off)"}));
    EXPECT_EQ(task(own).due_time, localTime(2026, 3, 20, 12, 0)); // closing changes nothing
}

TEST_F(TodoDueMenuTest, DayEntriesSetTheEndOfTheDay)
{
    const std::string id = add(QStringLiteral("Task"));
    makeList();
    // The rows share one task and run in order, so the last row clears a date that the row before
    // it set. "下周一" is always a later day: from Monday 9 March it is seven days on, from Sunday 15
    // March it is the next day.
    struct Case {
        std::int64_t now;
        const char *choice;
        std::int64_t expected;
    } cases[] = {
        {localTime(2026, 3, 10, 10, 0), "今天", localTime(2026, 3, 10, 23, 59, 59)},
        {localTime(2026, 3, 10, 10, 0), "明天", localTime(2026, 3, 11, 23, 59, 59)},
        {localTime(2026, 3, 9, 10, 0), "下周一", localTime(2026, 3, 16, 23, 59, 59)},  // on a Monday
        {localTime(2026, 3, 15, 22, 0), "下周一", localTime(2026, 3, 16, 23, 59, 59)}, // on a Sunday
        {localTime(2026, 3, 15, 22, 0), "清除截止日期", 0},
    };
    for (const Case &c : cases) {
        // Must be set before the menu runs, since the day entries are worked out from this clock.
        clockNow() = c.now;
        runMenu(id, QString::fromUtf8(c.choice));
        // Compared as text first for a readable failure; the next check compares the exact
        // seconds.
        EXPECT_EQ(localText(task(id).due_time), localText(c.expected)) << c.choice << " at " << localText(c.now).toStdString();
        EXPECT_EQ(task(id).due_time, c.expected);
    }
}

TEST_F(TodoDueMenuTest, CustomStartsAMinuteAheadAndAddsHours)
{
    const std::string id = add(QStringLiteral("Task"));
    makeList();
    QDateTime shown;
    const auto addTwoHours = [&](QWidget *widget) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        // Inside the lambda this leaves just the lambda, not the test.
        ASSERT_NE(dialog, nullptr);
        auto *edit = dialog->findChild<QDateTimeEdit *>();
        // Taken before the clicks, so it holds the dialog's starting value.
        shown = edit->dateTime();
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("+1 小时")) {
                button->click();
                button->click();
            }
        }
        dialog->accept();
    };
    runMenu(id, QStringLiteral("自定义…"), addTwoHours);
    EXPECT_EQ(shown.toSecsSinceEpoch(), localTime(2026, 3, 10, 10, 1));
    // The start at 10:01 plus two clicks of one hour gives 12:01.
    EXPECT_EQ(task(id).due_time, localTime(2026, 3, 10, 12, 1));

    runMenu(id, QStringLiteral("自定义…"), dvtest::ModalAnswerer::rejectDialog());
    EXPECT_EQ(task(id).due_time, localTime(2026, 3, 10, 12, 1)); // cancel keeps it
}

} // namespace
} // namespace todotest
