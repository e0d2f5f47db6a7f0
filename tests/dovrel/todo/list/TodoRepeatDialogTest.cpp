// The repeat rule dialog driven through its real widgets, and its texts.
#include "TodoListTestSupport.h"
#include "TodoTestShots.h"

#include "support/ModalAnswerer.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QSpinBox>

namespace todotest {
namespace {

// Needs no fixture, as both functions work on their arguments alone. The description takes the
// count and the end date separately, while the summary takes one end value whose meaning depends
// on the end type.
TEST(TodoRepeatTextTest, DescriptionsAndSummaries)
{
    // The last second of the day in local time, the form in which the dialog stores an end date,
    // so the text must still name 1 May.
    const std::int64_t may = QDateTime(QDate(2026, 5, 1), QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
    // Rule 0 wins over everything else: the interval of 3 and the count of 5 leave no trace in the
    // text.
    EXPECT_EQ(repeatDescriptionText(0, 3, 1, 5, 0), QStringLiteral("不重复：完成以后不会再自动生成新的任务。"));
    EXPECT_EQ(repeatDescriptionText(1, 1, 1, 3, 0), QStringLiteral("每 1 天，一共 3 次（含当前这条）"));
    EXPECT_EQ(repeatDescriptionText(3, 2, 2, 0, may), QStringLiteral("每 2 周，最后一条不晚于 2026-05-01"));
    // An interval of 0 is read as 1.
    EXPECT_EQ(repeatDescriptionText(2, 0, 0, 0, 0), QStringLiteral("每 1 个工作日，一直重复"));
    // The end type asks for a count, but a count of 0 is no limit, so the text says that the task
    // repeats for good.
    EXPECT_EQ(repeatDescriptionText(4, 1, 1, 0, 0), QStringLiteral("每 1 个月，一直重复"));
    EXPECT_EQ(repeatSummaryText(0, 1, 0, 0), QStringLiteral("不重复"));
    // The summary leaves out an interval of 1, "每年", but spells out a larger one, as in "每 3 周"
    // below.
    EXPECT_EQ(repeatSummaryText(5, 1, 1, 4), QStringLiteral("每年，共 4 次"));
    EXPECT_EQ(repeatSummaryText(3, 3, 2, may), QStringLiteral("每 3 周，到 2026-05-01 止"));
    // A rule number outside the known range falls back to the text for no repeat.
    EXPECT_EQ(repeatSummaryText(9, 1, 0, 0), QStringLiteral("不重复"));
}

// Adds nothing to the base fixture but a name of its own for this group of tests.
class TodoRepeatDialogTest : public TodoListTest {};

TEST_F(TodoRepeatDialogTest, RowsFollowTheRuleAndTheEndDateIsStoredAtTheEndOfTheDay)
{
    const std::string id = add(QStringLiteral("Review"));
    manager->SetTodoDue(id, localTime(2026, 3, 12, 9, 0));
    makeList();
    QStringList seen;
    // The first function runs while editRepeat is waiting in its modal dialog. It collects the
    // states there, and they are compared after the dialog has closed.
    dvtest::ModalAnswerer answerer(
        [&](QWidget *widget) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            ASSERT_NE(dialog, nullptr);
            // The two boxes of each kind are told apart by their order among the dialog's
            // children: the rule before the end type, the interval before the count. Adding or
            // moving such a widget in the dialog breaks this, so the numbers are checked before
            // the indexing.
            const QList<QComboBox *> combos = dialog->findChildren<QComboBox *>();
            const QList<QSpinBox *> spins = dialog->findChildren<QSpinBox *>();
            ASSERT_EQ(combos.size(), 2);
            ASSERT_EQ(spins.size(), 2);
            QComboBox *rule = combos[0];
            QComboBox *end = combos[1];
            QSpinBox *count = spins[1];
            auto *date = dialog->findChild<QDateEdit *>();
            // Found by object name, because a search by type alone could return another label.
            auto *description = dialog->findChild<QLabel *>(QStringLiteral("repeatDescription"));
            // Puts the visibility of the end type, count and date fields and the description into
            // one string. isVisibleTo asks whether a field would show within the dialog, whatever
            // the state of the dialog itself, and each flag prints as 1 or 0.
            const auto state = [&] {
                return QStringLiteral("%1|%2|%3|%4")
                    .arg(end->isVisibleTo(dialog))
                    .arg(count->isVisibleTo(dialog))
                    .arg(date->isVisibleTo(dialog))
                    .arg(description->text());
            };
            seen << state(); // the task has no rule yet
            // Index 1 is the daily rule and brings up the end type. End type 1 then shows the
            // count, giving "1|1|0".
            rule->setCurrentIndex(1);
            end->setCurrentIndex(1);
            count->setValue(3);
            seen << state();
            // End type 2 swaps the count for the date, giving "1|0|1". The 3 typed before must
            // drop out of the description.
            end->setCurrentIndex(2);
            date->setDate(QDate(2026, 4, 30));
            seen << state();
            QApplication::processEvents(); // let the layout follow the hidden rows
            saveTestShot(dialog->grab().toImage(), QStringLiteral("todo-repeat-dialog"));
            dialog->accept();
        },
        dvtest::ModalAnswerer::closeMenu());
    // True means that the dialog was accepted; a cancelled one gives false.
    EXPECT_TRUE(list->DeskTodoList::editRepeat(QString::fromStdString(id)));
    EXPECT_EQ(seen, QStringList({"0|0|0|不重复：完成以后不会再自动生成新的任务。",
                                 "1|1|0|每 1 天，一共 3 次（含当前这条）",
                                 "1|0|1|每 1 天，最后一条不晚于 2026-04-30"}));
    EXPECT_EQ(task(id).repeat_rule, kRepeatDaily);
    EXPECT_EQ(task(id).repeat_end_type, kRepeatEndDate);
    // The date picked has no time of day. Storing 23:59:59 keeps a copy due at 09:00 on 30 April
    // within the limit, which midnight would shut out.
    EXPECT_EQ(task(id).repeat_end_value, localTime(2026, 4, 30, 23, 59, 59));
}

TEST_F(TodoRepeatDialogTest, TheButtonsSpeakTheInterfaceLanguage)
{
    const std::string id = add(QStringLiteral("Review"));
    makeList();
    QStringList texts;
    dvtest::ModalAnswerer answerer(
        [&](QWidget *widget) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            auto *buttons = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
            if (!buttons) {
                return;
            }
            // Read while the dialog is open, since its buttons do not outlast the call.
            texts = QStringList{buttons->button(QDialogButtonBox::Ok)->text(),
                                buttons->button(QDialogButtonBox::Cancel)->text()};
            QApplication::processEvents();
            saveTestShot(dialog->grab().toImage(), QStringLiteral("todo-repeat-dialog-buttons"));
            dialog->reject();
        },
        dvtest::ModalAnswerer::closeMenu());
    EXPECT_FALSE(list->DeskTodoList::editRepeat(QString::fromStdString(id)));
    // The toolkit's own "OK" / "Cancel" would stay English in the Chinese interface.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
}

// Covers the ways in which editRepeat returns false and leaves the stored rule alone: a cancelled
// dialog, a task with subtasks and an unknown id.
TEST_F(TodoRepeatDialogTest, CancelKeepsTheRuleAndParentsOnlyGetAWarning)
{
    const std::string id = add(QStringLiteral("Review"));
    manager->SetTodoRepeat(id, kRepeatWeekly, 2);
    const std::string parent = add(QStringLiteral("Trip"));
    sub(parent, QStringLiteral("Pack"));
    makeList();
    {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
        EXPECT_FALSE(list->DeskTodoList::editRepeat(QString::fromStdString(id)));
    }
    EXPECT_EQ(task(id).repeat_rule, kRepeatWeekly);
    EXPECT_EQ(task(id).repeat_interval, 2);

    dvtest::ModalAnswerer answerer;
    EXPECT_FALSE(list->DeskTodoList::editRepeat(QString::fromStdString(parent)));
    // Exactly one dialog: the warning comes in place of the rule dialog, not before it.
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTitles().front(), QStringLiteral("重复规则"));
    // Compares the first sentence alone, so the advice after it can be reworded freely.
    EXPECT_TRUE(answerer.dialogTexts().front().startsWith(QStringLiteral("有子任务的任务不能设置重复。")));
    EXPECT_EQ(task(parent).repeat_rule, kRepeatNone);
    EXPECT_FALSE(list->DeskTodoList::editRepeat(QStringLiteral("no-such-task")));
}

} // namespace
} // namespace todotest
