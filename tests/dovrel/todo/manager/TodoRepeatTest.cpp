// Occurrence times, completion with repetition, and due reminders, with the
// wall clock fixed and a time zone with daylight saving (CET/CEST: summer
// time from 29 March 2026 02:00 to 25 October 2026 03:00).
#include "ManagerTestSupport.h"

#include "support/ModalAnswerer.h"

#include <QSignalSpy>

namespace {

using todotest::localText;
using todotest::localTime;
using todotest::ManagerTest;

// Sets just the two fields the callers here vary; NthOccurrence gets the anchor and n as
// arguments, so no manager or stored task is needed.
JSTodoNode rule(int repeatRule, int interval)
{
    JSTodoNode node;
    node.repeat_rule = repeatRule;
    node.repeat_interval = interval;
    return node;
}

// Each row counts n steps from the anchor itself, not from the previous occurrence. That is why a
// task on 31 January gives 28 February for n = 1 but 31 March again for n = 2: the shortened day
// must not carry over. The same holds for 02:30 on the day summer time begins, which moves to
// 03:30 for that day and is back at 02:30 the day after.
TEST(NthOccurrenceTest, TableOfRulesAndCalendarEdges)
{
    struct Case {
        const char *name;
        // A plain int, so that a row can also pass a value outside the known rules, such as 9.
        int rule;
        int interval;
        QDateTime anchor;
        int n;
        const char *expected; // local "yyyy-MM-dd ddd HH:mm", or "" for none
    };
    // Builds local times, so the expected texts depend on the test's time zone being in force.
    auto at = [](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); };
    // For the weekday rule only Monday to Friday count as steps. Five steps from Friday the 13th
    // are the 16th, 17th, 18th, 19th and 20th, so the fifth is again a Friday and the sixth skips
    // the weekend to Monday the 23rd. With interval 2 and n = 2 it takes four weekday steps: from
    // Monday the 9th to Friday the 13th.
    const Case cases[] = {
        {"daily", kRepeatDaily, 1, at(2026, 3, 10, 9, 0), 1, "2026-03-11 Wed 09:00"},
        {"daily every third day", kRepeatDaily, 3, at(2026, 3, 10, 9, 0), 2, "2026-03-16 Mon 09:00"},
        {"interval below 1 counts as 1", kRepeatDaily, -4, at(2026, 3, 10, 9, 0), 1, "2026-03-11 Wed 09:00"},
        {"daily into summer time", kRepeatDaily, 1, at(2026, 3, 28, 9, 0), 1, "2026-03-29 Sun 09:00"},
        {"daily across summer time", kRepeatDaily, 1, at(2026, 3, 28, 9, 0), 2, "2026-03-30 Mon 09:00"},
        {"daily into winter time", kRepeatDaily, 1, at(2026, 10, 24, 9, 0), 1, "2026-10-25 Sun 09:00"},
        {"daily across winter time", kRepeatDaily, 1, at(2026, 10, 24, 23, 30), 2, "2026-10-26 Mon 23:30"},
        {"skipped hour moves forward", kRepeatDaily, 1, at(2026, 3, 28, 2, 30), 1, "2026-03-29 Sun 03:30"},
        {"after the skipped day", kRepeatDaily, 1, at(2026, 3, 28, 2, 30), 2, "2026-03-30 Mon 02:30"},
        {"weekdays from Friday", kRepeatWeekdays, 1, at(2026, 3, 13, 9, 0), 1, "2026-03-16 Mon 09:00"},
        {"weekdays fifth from Friday", kRepeatWeekdays, 1, at(2026, 3, 13, 9, 0), 5, "2026-03-20 Fri 09:00"},
        {"weekdays sixth from Friday", kRepeatWeekdays, 1, at(2026, 3, 13, 9, 0), 6, "2026-03-23 Mon 09:00"},
        {"weekdays from Saturday", kRepeatWeekdays, 1, at(2026, 3, 14, 9, 0), 1, "2026-03-16 Mon 09:00"},
        {"weekdays from Sunday", kRepeatWeekdays, 1, at(2026, 3, 15, 9, 0), 1, "2026-03-16 Mon 09:00"},
        {"weekdays from Monday", kRepeatWeekdays, 1, at(2026, 3, 9, 9, 0), 1, "2026-03-10 Tue 09:00"},
        {"weekdays from Tuesday", kRepeatWeekdays, 1, at(2026, 3, 10, 9, 0), 4, "2026-03-16 Mon 09:00"},
        {"weekdays from Wednesday", kRepeatWeekdays, 1, at(2026, 3, 11, 9, 0), 1, "2026-03-12 Thu 09:00"},
        {"weekdays third from Wednesday", kRepeatWeekdays, 1, at(2026, 3, 11, 9, 0), 3, "2026-03-16 Mon 09:00"},
        {"weekdays from Thursday", kRepeatWeekdays, 1, at(2026, 3, 12, 9, 0), 2, "2026-03-16 Mon 09:00"},
        {"every second weekday", kRepeatWeekdays, 2, at(2026, 3, 9, 9, 0), 2, "2026-03-13 Fri 09:00"},
        {"weekly", kRepeatWeekly, 1, at(2026, 3, 10, 9, 0), 2, "2026-03-24 Tue 09:00"},
        {"fortnightly", kRepeatWeekly, 2, at(2026, 3, 10, 9, 0), 1, "2026-03-24 Tue 09:00"},
        {"monthly 31st to February", kRepeatMonthly, 1, at(2026, 1, 31, 8, 0), 1, "2026-02-28 Sat 08:00"},
        {"monthly 31st to March", kRepeatMonthly, 1, at(2026, 1, 31, 8, 0), 2, "2026-03-31 Tue 08:00"},
        {"monthly 31st to April", kRepeatMonthly, 1, at(2026, 1, 31, 8, 0), 3, "2026-04-30 Thu 08:00"},
        {"monthly 31st to leap February", kRepeatMonthly, 1, at(2024, 1, 31, 8, 0), 1, "2024-02-29 Thu 08:00"},
        {"monthly over the year end", kRepeatMonthly, 5, at(2026, 10, 15, 8, 0), 1, "2027-03-15 Mon 08:00"},
        {"yearly leap day to common year", kRepeatYearly, 1, at(2024, 2, 29, 8, 0), 1, "2025-02-28 Fri 08:00"},
        {"yearly leap day to leap year", kRepeatYearly, 1, at(2024, 2, 29, 8, 0), 4, "2028-02-29 Tue 08:00"},
        {"every second year", kRepeatYearly, 2, at(2026, 3, 10, 8, 0), 1, "2028-03-10 Fri 08:00"},
        {"no rule", kRepeatNone, 1, at(2026, 3, 10, 8, 0), 1, ""},
        {"n below 1", kRepeatDaily, 1, at(2026, 3, 10, 8, 0), 0, ""},
        {"unknown rule", 9, 1, at(2026, 3, 10, 8, 0), 1, ""},
    };
    for (const Case &c : cases) {
        // The interval is passed as the row gives it, so values below 1 test the clamping inside
        // NthOccurrence.
        const std::int64_t t = rule(c.rule, c.interval).NthOccurrence(c.anchor.toSecsSinceEpoch(), c.n);
        // A result of 0 or less stands for no occurrence and becomes "", so those rows share the
        // comparison with the dated ones. The row's name is printed on failure, since the loop
        // goes on after a mismatch.
        EXPECT_EQ(t > 0 ? localText(t).toStdString() : std::string(), c.expected) << c.name;
    }
}

// The later 02:30, in winter time, would be 01:30 UTC, so the comparison in UTC tells the two
// apart where a local text could not. The last check multiplies an interval of 2,000,000,000 by
// 100,000 steps, which no 32-bit number can hold; the result has to be 0 and not a wrapped date.
TEST(NthOccurrenceTest, RepeatedWallTimeTakesTheEarlierInstant)
{
    // 02:30 on 25 October 2026 happens twice; the summer-time one is 00:30 UTC.
    const std::int64_t anchor = QDateTime(QDate(2026, 10, 24), QTime(2, 30)).toSecsSinceEpoch();
    const std::int64_t t = rule(kRepeatDaily, 1).NthOccurrence(anchor, 1);
    EXPECT_EQ(t, QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).toSecsSinceEpoch());
    // Far beyond the calendar there is no occurrence.
    EXPECT_EQ(rule(kRepeatYearly, 2000000000).NthOccurrence(anchor, 100000), 0);
}

// Gives the tests ways to make a repeating task, read a task back by id and find the tasks a
// completion has spawned.
class RepeatTest : public ManagerTest {
protected:
    // A task with a rule and a due time, as the repeat dialog leaves it.
    std::string repeating(int repeatRule, std::int64_t due, const QString &title = QStringLiteral("repeat"))
    {
        const std::string id = manager->AddTodo(firstList(), title, "");
        // The rule comes first and the due time second, because setting a rule on an undated task
        // makes up a due time from the clock. The call below then replaces it with the one the
        // test wants.
        EXPECT_TRUE(manager->SetTodoRepeat(id, repeatRule, 1));
        EXPECT_TRUE(manager->SetTodoDue(id, due));
        return id;
    }
    // Returns a copy of the task, so a value kept from before a change does not follow it. A
    // missing id marks the test as failed but still returns a default node, since an ASSERT cannot
    // be used in a function with a return value.
    JSTodoNode task(const std::string &id)
    {
        JSTodoNode t;
        EXPECT_TRUE(manager->FindTodo(id, &t)) << id;
        return t;
    }
    // The tasks spawned from `id`.
    std::vector<JSTodoNode> copiesOf(const std::string &id)
    {
        // Finds direct successors only: a copy names the task whose completion made it, not the
        // first of the series. To follow a series, call this again with each copy's id.
        std::vector<JSTodoNode> out;
        for (const JSTodoNode &t : manager->Todos()) {
            if (t.repeat_src == id) {
                out.push_back(t);
            }
        }
        return out;
    }
};

// The next due time has to lie after both the clock and the old due time. Due on the 9th at 09:00
// and done on the 10th at 10:00, the occurrence on the 10th has already passed, so the 11th is
// taken; done at 08:00, the 10th is still ahead. Done a day early, a task due on the 11th moves to
// the 12th and does not come back on the 11th.
TEST_F(RepeatTest, CompletionSpawnsTheNextOccurrenceAfterNowAndTheDueTime)
{
    start();
    struct Case {
        const char *name;
        std::int64_t now;
        std::int64_t due;
        const char *expected;
    } cases[] = {
        {"due yesterday, done at 10:00", localTime(2026, 3, 10, 10, 0), localTime(2026, 3, 9, 9, 0),
         "2026-03-11 Wed 09:00"},
        {"due yesterday, done at 08:00", localTime(2026, 3, 10, 8, 0), localTime(2026, 3, 9, 9, 0),
         "2026-03-10 Tue 09:00"},
        {"due tomorrow", localTime(2026, 3, 10, 10, 0), localTime(2026, 3, 11, 9, 0), "2026-03-12 Thu 09:00"},
    };
    for (const Case &c : cases) {
        // Set before the task is made, since create_time and the choice of the next occurrence are
        // both checked against this time. The second row turns the clock back two hours; its task
        // is new, so the first row's has no effect on it.
        todotest::clockNow() = c.now;
        const std::string id = repeating(kRepeatDaily, c.due);
        // Taken before completion, to compare the copy with the task as it was then.
        const JSTodoNode before = task(id);
        ASSERT_TRUE(manager->SetTodoDone(id, true, true));
        const std::vector<JSTodoNode> copies = copiesOf(id);
        // Has to stop the test on failure, as the next line reads the first element.
        ASSERT_EQ(copies.size(), 1u) << c.name;
        const JSTodoNode &copy = copies[0];
        EXPECT_EQ(localText(copy.due_time).toStdString(), c.expected) << c.name;
        EXPECT_FALSE(copy.is_done);
        EXPECT_NE(copy.todo_id, id);
        // Counts the tasks of the series, not the calendar steps: in the first row the 10th is
        // skipped, and the count still goes from 1 to 2.
        EXPECT_EQ(copy.repeat_count, 2);
        // The anchor stays at the original due time, so later occurrences are still reckoned from
        // it.
        EXPECT_EQ(copy.repeat_anchor, c.due);
        // Places the copy directly behind the task it follows.
        EXPECT_EQ(copy.sort_order, before.sort_order + 1);
        EXPECT_EQ(copy.title, before.title);
        EXPECT_EQ(copy.create_time, c.now);
        EXPECT_EQ(copy.completed_time, 0);
        EXPECT_TRUE(task(id).is_done);
    }
}

TEST_F(RepeatTest, SeriesEndByCountAndByDate)
{
    start();
    const std::string first = repeating(kRepeatDaily, localTime(2026, 3, 10, 9, 0));
    // With an end count of 3 the tasks numbered 1, 2 and 3 exist, and completing the third spawns
    // nothing.
    ASSERT_TRUE(manager->SetTodoRepeatEnd(first, kRepeatEndCount, 3));
    EXPECT_EQ(task(first).repeat_count, 1);
    ASSERT_TRUE(manager->SetTodoDone(first, true, true));
    const std::string second = copiesOf(first).at(0).todo_id;
    ASSERT_TRUE(manager->SetTodoDone(second, true, true));
    const std::vector<JSTodoNode> third = copiesOf(second);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].repeat_count, 3);
    ASSERT_TRUE(manager->SetTodoDone(third[0].todo_id, true, true));
    EXPECT_TRUE(copiesOf(third[0].todo_id).empty());

    const std::string dated = repeating(kRepeatDaily, localTime(2026, 3, 10, 9, 0), QStringLiteral("dated"));
    // The end is the last second of the 11th, so the occurrence on the 11th at 09:00 is still
    // allowed and the one on the 12th is not.
    ASSERT_TRUE(manager->SetTodoRepeatEnd(dated, kRepeatEndDate, localTime(2026, 3, 11, 23, 59, 59)));
    ASSERT_TRUE(manager->SetTodoDone(dated, true, true));
    const std::vector<JSTodoNode> next = copiesOf(dated);
    ASSERT_EQ(next.size(), 1u);
    todotest::clockNow() = localTime(2026, 3, 11, 10, 0);
    ASSERT_TRUE(manager->SetTodoDone(next[0].todo_id, true, true));
    EXPECT_TRUE(copiesOf(next[0].todo_id).empty()) << "the 12th lies after the end date";

    // End types normalise their values; an unknown type is refused.
    EXPECT_FALSE(manager->SetTodoRepeatEnd(dated, 3, 1));
    // A count below 1 is accepted and raised to 1, the smallest series there is.
    ASSERT_TRUE(manager->SetTodoRepeatEnd(dated, kRepeatEndCount, -5));
    EXPECT_EQ(task(dated).repeat_end_value, 1);
    // A date of 0 is no date, so the end type falls back to never and the value is cleared with
    // it.
    ASSERT_TRUE(manager->SetTodoRepeatEnd(dated, kRepeatEndDate, 0));
    EXPECT_EQ(task(dated).repeat_end_type, kRepeatEndNever);
    EXPECT_EQ(task(dated).repeat_end_value, 0);
}

TEST_F(RepeatTest, UndoWithdrawsTheCopyAndCheckingAgainMakesANewOne)
{
    start();
    const std::string id = repeating(kRepeatDaily, localTime(2026, 3, 10, 9, 0));
    ASSERT_TRUE(manager->SetTodoDone(id, true, true));
    const std::string copy = copiesOf(id).at(0).todo_id;
    // Gives the copy a subtask, to show that undoing the completion removes what was added below
    // the copy as well.
    const std::string sub = manager->AddSubtask(copy, QStringLiteral("sub of the copy"));
    ASSERT_FALSE(sub.empty());
    // Writes the original, the copy and the subtask to the store first; otherwise the row count
    // below would not prove that anything had been deleted there.
    manager->SaveAll();
    // Unchecking reverses the completion: the copy goes, and the original is open again with its
    // series intact.
    ASSERT_TRUE(manager->SetTodoDone(id, false, true));
    EXPECT_FALSE(manager->FindTodo(copy));
    EXPECT_FALSE(manager->FindTodo(sub));
    EXPECT_FALSE(task(id).is_done);
    EXPECT_EQ(rows("SELECT count(*) FROM todo;"), std::vector<std::string> {"1"}) << "deleted from the store at once";
    ASSERT_TRUE(manager->SetTodoDone(id, true, true));
    const std::vector<JSTodoNode> again = copiesOf(id);
    ASSERT_EQ(again.size(), 1u);
    // A new id shows that the withdrawn copy was not brought back.
    EXPECT_NE(again[0].todo_id, copy);
}

TEST_F(RepeatTest, CompletingADoneTaskAgainSpawnsNoSecondCopy)
{
    start();
    const std::string id = repeating(kRepeatWeekly, localTime(2026, 3, 10, 9, 0));
    ASSERT_TRUE(manager->SetTodoDone(id, true, true));
    // The second call still returns true, but the task was already done, so there is no change
    // that could spawn a copy.
    ASSERT_TRUE(manager->SetTodoDone(id, true, true));
    EXPECT_EQ(copiesOf(id).size(), 1u);
    // Completions that ask for no next occurrence spawn nothing.
    const std::string quiet = repeating(kRepeatDaily, localTime(2026, 3, 10, 9, 0), QStringLiteral("quiet"));
    // The third argument decides whether a completion may spawn; the task is marked done either
    // way.
    ASSERT_TRUE(manager->SetTodoDone(quiet, true, false));
    EXPECT_TRUE(copiesOf(quiet).empty());
}

// Completes two tasks in a row, so that the store holds a chain of two finished tasks and a live
// one. After the reload the live task has to stand on its own, with its place in the series kept
// by repeat_count alone.
TEST_F(RepeatTest, RestartKeepsOnlyTheLiveTaskOfASeries)
{
    start();
    const std::string first = repeating(kRepeatDaily, localTime(2026, 3, 10, 9, 0));
    ASSERT_TRUE(manager->SetTodoDone(first, true, true));
    const std::string second = copiesOf(first).at(0).todo_id;
    ASSERT_TRUE(manager->SetTodoDone(second, true, true));
    const std::string live = copiesOf(second).at(0).todo_id;
    restart();
    EXPECT_EQ(manager->Todos().size(), 1u);
    const JSTodoNode kept = task(live);
    // The task it was spawned from is gone, so the reference is emptied and does not point at a
    // missing id.
    EXPECT_TRUE(kept.repeat_src.empty());
    EXPECT_EQ(kept.repeat_count, 3);
    EXPECT_FALSE(kept.is_done);
    manager->SaveAll();
    // The row is the id, a bar and an empty repeat_src, which shows that the cleared reference
    // reached the store too.
    EXPECT_EQ(rows("SELECT todo_id, repeat_src FROM todo;"), std::vector<std::string> {live + "|"});
}

TEST_F(RepeatTest, RuleSettingAndClearing)
{
    start();
    const std::string parent = manager->AddTodo(firstList(), QStringLiteral("parent"), "");
    manager->AddSubtask(parent, QStringLiteral("child"));
    EXPECT_FALSE(manager->SetTodoRepeat(parent, kRepeatDaily, 1)) << "a task with subtasks gets no rule";
    // Clearing is accepted even on a task with subtasks, where setting a rule is refused.
    EXPECT_TRUE(manager->SetTodoRepeat(parent, kRepeatNone, 1));
    EXPECT_FALSE(manager->SetTodoRepeat(parent, 6, 1));

    // Without a due time the first occurrence after now becomes the due time.
    const std::string plain = manager->AddTodo(firstList(), QStringLiteral("plain"), "");
    // The interval 0 is stored as 1. The undated task takes the current time as its anchor, so at
    // 10:00 on the 10th a daily rule gives 10:00 on the 11th.
    ASSERT_TRUE(manager->SetTodoRepeat(plain, kRepeatDaily, 0));
    JSTodoNode t = task(plain);
    EXPECT_EQ(t.repeat_interval, 1);
    EXPECT_EQ(t.repeat_count, 1);
    EXPECT_EQ(t.repeat_anchor, todotest::clockNow());
    EXPECT_EQ(localText(t.due_time), QStringLiteral("2026-03-11 Wed 10:00"));
    // Gives the series an end type and value, so that the clearing below has something to reset.
    ASSERT_TRUE(manager->SetTodoRepeatEnd(plain, kRepeatEndCount, 4));
    // Rule 0 clears the series but keeps the interval.
    ASSERT_TRUE(manager->SetTodoRepeat(plain, kRepeatWeekly, 3));
    ASSERT_TRUE(manager->SetTodoRepeat(plain, kRepeatNone, 3));
    t = task(plain);
    EXPECT_EQ(t.repeat_rule, 0);
    EXPECT_EQ(t.repeat_interval, 3);
    // One sum checks four fields: as none of them is expected to be negative, 0 means that each
    // has been cleared.
    EXPECT_EQ(t.repeat_anchor + t.repeat_end_type + t.repeat_end_value + t.repeat_count, 0);

    // A subtask without a due time counts from its group's latest due time.
    const std::string group = manager->AddTodo(firstList(), QStringLiteral("group"), "");
    const std::string dated = manager->AddSubtask(group, QStringLiteral("dated"));
    // The only dated subtask in the group, so its time, Friday the 20th at 18:00, is the base; one
    // weekly step gives the 27th at the same hour.
    manager->SetTodoDue(dated, localTime(2026, 3, 20, 18, 0));
    const std::string member = manager->AddSubtask(group, QStringLiteral("member"));
    ASSERT_TRUE(manager->SetTodoRepeat(member, kRepeatWeekly, 1));
    EXPECT_EQ(localText(task(member).due_time), QStringLiteral("2026-03-27 Fri 18:00"));
}

TEST_F(RepeatTest, ParentsAndRepeatingSubtasks)
{
    start();
    // Completing a parent completes its subtasks and spawns nothing.
    const std::string parent = manager->AddTodo(firstList(), QStringLiteral("parent"), "");
    const std::string sub = manager->AddSubtask(parent, QStringLiteral("repeating sub"));
    ASSERT_TRUE(manager->SetTodoRepeat(sub, kRepeatDaily, 1));
    // Asks for a next occurrence, yet neither the parent nor its repeating subtask gets one: a
    // subtask completed through its parent does not spawn.
    ASSERT_TRUE(manager->SetTodoDone(parent, true, true));
    EXPECT_TRUE(task(sub).is_done);
    EXPECT_TRUE(copiesOf(sub).empty());
    EXPECT_TRUE(copiesOf(parent).empty());

    // A repeating subtask's next occurrence reopens the parent it closed.
    const std::string group = manager->AddTodo(firstList(), QStringLiteral("group"), "");
    const std::string only = manager->AddSubtask(group, QStringLiteral("only"));
    ASSERT_TRUE(manager->SetTodoRepeat(only, kRepeatDaily, 1));
    // Here the subtask itself is completed, so it does spawn. It is the group's only subtask, and
    // without the open copy the group would count as finished.
    ASSERT_TRUE(manager->SetTodoDone(only, true, true));
    const std::vector<JSTodoNode> copies = copiesOf(only);
    ASSERT_EQ(copies.size(), 1u);
    // The copy stays under the same parent, which is what keeps the group open.
    EXPECT_EQ(copies[0].parent_id, group);
    EXPECT_FALSE(task(group).is_done);
}

// ---- reminders -------------------------------------------------------------------------

class ReminderTest : public RepeatTest {
protected:
    // An empty title makes AddTodo return an empty id, which is passed on to the caller; the
    // result of SetTodoDue is not checked here.
    std::string dueTask(const QString &title, std::int64_t due)
    {
        const std::string id = manager->AddTodo(firstList(), title, "");
        manager->SetTodoDue(id, due);
        return id;
    }
};

TEST_F(ReminderTest, DueTasksAreRemindedOnceWithOneNotice)
{
    start();
    // sigRemind carries the ids of the tasks newly due, sigNotify the title and text for the user,
    // so the two are watched separately.
    QSignalSpy remind(manager.get(), &DVTodoManager::sigRemind);
    QSignalSpy notify(manager.get(), &DVTodoManager::sigNotify);
    const std::int64_t now = todotest::clockNow();
    const std::string a = dueTask(QStringLiteral("first"), now - 60);
    manager->CheckReminders();
    ASSERT_EQ(remind.count(), 1);
    EXPECT_EQ(remind.at(0).at(0).toStringList(), QStringList {QString::fromStdString(a)});
    ASSERT_EQ(notify.count(), 1);
    EXPECT_EQ(notify.at(0).at(0).toString(), QStringLiteral("待办清单"));
    EXPECT_EQ(notify.at(0).at(1).toString(), QStringLiteral("有 1 个任务已到期：first"));
    // The check stamps the task with the current time, the mark of a reminder already given.
    EXPECT_EQ(task(a).remind_time, now);
    EXPECT_EQ(task(a).update_time, now);
    EXPECT_TRUE(manager->hasDirtyRecords());

    // Several at once: one signal, one notice with the first title.
    todotest::clockNow() += 100;
    const std::string b = dueTask(QString(), now); // no title: not the one named
    // Due exactly at the moved clock, which already counts as due. It is named in the notice
    // although "fourth" fell due 50 seconds earlier, so the order is that of the tasks and not of
    // their due times.
    const std::string c = dueTask(QStringLiteral("third"), now + 100);
    const std::string d = dueTask(QStringLiteral("fourth"), now + 50);
    manager->CheckReminders();
    ASSERT_EQ(remind.count(), 2);
    EXPECT_EQ(remind.at(1).at(0).toStringList().size(), 2) << "the untitled task is never added";
    EXPECT_EQ(notify.at(1).at(1).toString(), QStringLiteral("有 2 个任务已到期：third"));
    EXPECT_TRUE(b.empty());
    // Holds the ids of the latest check only: the first task's id was never taken, yet it is not
    // in the list. Taking empties the list, so a second call gets nothing.
    EXPECT_EQ(manager->TakePendingReminderIds(),
              (QStringList {QString::fromStdString(c), QString::fromStdString(d)}));
    EXPECT_TRUE(manager->TakePendingReminderIds().isEmpty());

    // Nothing again at the next check; again after a new due time passes.
    manager->CheckReminders();
    EXPECT_EQ(remind.count(), 2);
    // The new due time is 30 seconds ahead, so the check that follows stays silent although the
    // task was overdue before.
    manager->SetTodoDue(a, todotest::clockNow() + 30);
    manager->CheckReminders();
    EXPECT_EQ(remind.count(), 2);
    todotest::clockNow() += 3600; // a tick after a suspend catches up
    manager->CheckReminders();
    ASSERT_EQ(remind.count(), 3);
    // Only the task with the new due time comes again; the other two are still overdue but were
    // reminded before.
    EXPECT_EQ(remind.at(2).at(0).toStringList(), QStringList {QString::fromStdString(a)});
}

// Covers the limits of what is due: done, future and undated tasks are left out, and a parent is
// represented by its open subtasks.
TEST_F(ReminderTest, WhichTasksCount)
{
    start();
    const std::int64_t now = todotest::clockNow();
    const std::string done = dueTask(QStringLiteral("done"), now - 10);
    // Completed without a next occurrence, so no other task is added to the ones counted.
    manager->SetTodoDone(done, true, false);
    const std::string future = dueTask(QStringLiteral("future"), now + 10);
    manager->AddTodo(firstList(), QStringLiteral("undated"), "");
    const std::string parent = dueTask(QStringLiteral("parent"), now - 10);
    const std::string late = manager->AddSubtask(parent, QStringLiteral("late"));
    manager->SetTodoDue(late, now - 86400);
    // Has no due time of its own and so falls under the parent's, 10 seconds ago.
    const std::string inherits = manager->AddSubtask(parent, QStringLiteral("inherits"));
    const std::string exact = dueTask(QStringLiteral("exactly now"), now);
    QSignalSpy remind(manager.get(), &DVTodoManager::sigRemind);
    manager->CheckReminders();
    ASSERT_EQ(remind.count(), 1);
    QStringList ids = remind.at(0).at(0).toStringList();
    // Both lists are sorted because only the set of ids matters here, not their order.
    ids.sort();
    QStringList expected {QString::fromStdString(late), QString::fromStdString(inherits), QString::fromStdString(exact)};
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(task(future).remind_time, 0);
    // The parent is overdue itself but gets no stamp, since the reminders went to its subtasks.
    EXPECT_EQ(task(parent).remind_time, 0);
}

TEST_F(ReminderTest, NothingWithTheSettingOffOrTheStoreClosed)
{
    start();
    const std::string id = dueTask(QStringLiteral("due"), todotest::clockNow() - 10);
    dataConfig()->setValue(QStringLiteral("settings/todo_reminder_enable"), false);
    QSignalSpy remind(manager.get(), &DVTodoManager::sigRemind);
    QSignalSpy notify(manager.get(), &DVTodoManager::sigNotify);
    manager->CheckReminders();
    EXPECT_EQ(remind.count() + notify.count(), 0);
    // With the setting off the task must not be stamped, or it would count as reminded and stay
    // silent once the setting is on again.
    EXPECT_EQ(task(id).remind_time, 0);
    // No restart follows, so the setting has to be read at each check.
    dataConfig()->setValue(QStringLiteral("settings/todo_reminder_enable"), true);
    manager->CheckReminders();
    EXPECT_EQ(remind.count(), 1);
}

TEST_F(ReminderTest, MemoryOnlyManagerGivesNoReminders)
{
    // The database file has to be there before start(), whose failure to open it leaves the
    // manager working in memory only.
    makeFile(userDatabasePath().toStdString(), "PRAGMA user_version = 2;");
    dvtest::ModalAnswerer answerer;
    start();
    ASSERT_FALSE(manager->storeOpen());
    // Lists and tasks can still be added and found without a store; the overdue task below is
    // real, and only its reminder is held back.
    const std::string list = manager->AddList(QStringLiteral("memory"));
    const std::string id = manager->AddTodo(list, QStringLiteral("due"), "");
    manager->SetTodoDue(id, todotest::clockNow() - 10);
    QSignalSpy remind(manager.get(), &DVTodoManager::sigRemind);
    manager->CheckReminders();
    EXPECT_EQ(remind.count(), 0);
    // No stamp is left either, so the check passes over the task without changing it.
    EXPECT_EQ(task(id).remind_time, 0);
}

} // namespace
