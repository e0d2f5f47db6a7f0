// The task list on a real manager: filters, collapse, clicks on each zone,
// keys, the lock and the inline title editor, driven by real QTest events.
#include "TodoListTestSupport.h"

#include <QLineEdit>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>

#include <algorithm>
#include <functional>

namespace todotest {
namespace {

// Four tasks go in: Trip with one done and one open subtask, and Call bank with a linked file. The
// row strings carry two spaces of indent per level, so each comparison checks the order and the
// nesting as well as which rows are shown.
TEST_F(TodoListTest, StatusFilterKeepsTheParentOfAMatchAndBlankSearchIsNoSearch)
{
    const std::string parent = add(QStringLiteral("Trip"));
    const std::string booked = sub(parent, QStringLiteral("Book hotel"));
    sub(parent, QStringLiteral("Pack"));
    add(QStringLiteral("Call bank"));
    manager->SetTodoDone(booked, true, true);
    // Relies on the task added last standing last in the manager's list: the path must land on
    // Call bank, which the file name search below looks for.
    manager->SetTodoFile(manager->Todos().back().todo_id, "/data/Reports/Q3.PDF");
    makeList();

    EXPECT_EQ(rows(), QStringList({"Trip", "  Book hotel", "  Pack", "Call bank"}));
    list->setStatusFilter(2); // done only: the open parent stays as the parent of a match
    EXPECT_EQ(rows(), QStringList({"Trip", "  Book hotel"}));
    list->setStatusFilter(1);
    // The open filter drops Book hotel, which is done. Trip is open itself, so here it stays in
    // its own right.
    EXPECT_EQ(rows(), QStringList({"Trip", "  Pack", "Call bank"}));
    list->setStatusFilter(0);
    // The status filter went back to 0 first, because the two filters would otherwise narrow the
    // rows together. Three blanks then give all 4 rows, not the rows whose text contains blanks.
    list->setSearchText(QStringLiteral("   "));
    EXPECT_EQ(rows().size(), 4);
    list->setSearchText(QStringLiteral("q3.pdf")); // the file path counts, case ignored
    EXPECT_EQ(rows(), QStringList({"Call bank"}));
    list->setSearchText(QStringLiteral("PACK"));
    // Trip does not contain the word but stays as the parent of Pack. Its other subtask, Book
    // hotel, is no match and gets no place through the parent.
    EXPECT_EQ(rows(), QStringList({"Trip", "  Pack"}));
}

// The tags are deleted through the manager, not through the list, so the list has to notice by
// itself that an id in its filter no longer exists.
TEST_F(TodoListTest, VanishedTagsLeaveTheFilter)
{
    const std::string red = manager->AddTag(QStringLiteral("Red"), QString(), false);
    const std::string blue = manager->AddTag(QStringLiteral("Blue"), QStringLiteral("#0000ff"), false);
    const std::string a = add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    manager->SetTodoTags(a, {red});
    makeList();

    list->setTagFilter({red, blue});
    // A carries red but not blue, so one tag out of the filter's set is enough for a match.
    EXPECT_EQ(rows(), QStringList({"A"}));
    manager->DeleteTag(blue);
    EXPECT_EQ(list->tagFilter, std::set<std::string>({red}));
    manager->DeleteTag(red);
    // With the last id gone the filter is empty, which means no filter, and B comes back. An id
    // left behind would match no task and keep the list empty.
    EXPECT_TRUE(list->tagFilter.empty());
    EXPECT_EQ(rows(), QStringList({"A", "B"}));
}

// Plain has no colour of its own and takes one from the palette by its place among the manager's
// tags. Blue keeps the colour it was given.
TEST_F(TodoListTest, TagColoursComeFromTheTagOrThePalette)
{
    const std::string plain = manager->AddTag(QStringLiteral("Plain"), QString(), false);
    const std::string blue = manager->AddTag(QStringLiteral("Blue"), QStringLiteral("#0000ff"), false);
    const std::string a = add(QStringLiteral("A"));
    // The unknown id in the middle must be skipped in the colours and in the names alike, since
    // the two lists are parallel: entry 0 of each is Blue, entry 1 is Plain. The order is the
    // task's own, not the order in which the tags were created.
    manager->SetTodoTags(a, {blue, "no-such-tag", plain});
    makeList();

    const QModelIndex index = rowIndex(QStringLiteral("A"));
    int position = 0;
    // Looks the place up by id instead of assuming it, so tags already present in the manager do
    // not upset the expected colour.
    for (size_t i = 0; i < manager->Tags().size(); ++i) {
        if (manager->Tags()[i].tag_id == plain) {
            position = static_cast<int>(i);
        }
    }
    // A second copy of the list's palette, so a change of colour or order there has to be made
    // here too. The index wraps at 8: a tag at place 9 gets entry 1, "#e08a3c".
    const char *const palette[] = {"#e05252", "#e08a3c", "#d8c23c", "#5cb85c",
                                   "#3cb0a8", "#4a90d9", "#8a6fd0", "#b0b0b0"};
    EXPECT_EQ(index.data(TagColorsRole).toStringList(),
              QStringList({"#0000ff", QString::fromLatin1(palette[position % 8])}));
    EXPECT_EQ(index.data(TagNamesRole).toStringList(), QStringList({"Blue", "Plain"}));
}

// Three levels are used so that one collapse has to hide a grandchild along with the direct child.
TEST_F(TodoListTest, ExpanderCollapsesAndTheStateSurvivesRebuilds)
{
    const std::string parent = add(QStringLiteral("Trip"));
    const std::string child = sub(parent, QStringLiteral("Hotel"));
    sub(child, QStringLiteral("Compare prices"));
    makeList();

    EXPECT_EQ(rows(), QStringList({"Trip", "  Hotel", "    Compare prices"}));
    EXPECT_TRUE(rowIndex(QStringLiteral("Trip")).data(ExpandedRole).toBool());
    click(zones(QStringLiteral("Trip")).expander.center());
    EXPECT_EQ(rows(), QStringList({"Trip"}));
    EXPECT_FALSE(rowIndex(QStringLiteral("Trip")).data(ExpandedRole).toBool());
    // The renamed task is hidden at this moment. The collapsed state has to outlive the row items,
    // or this rebuild would open Trip again.
    manager->SetTodoTitle(child, QStringLiteral("Hotel booked")); // a change elsewhere rebuilds
    EXPECT_EQ(rows(), QStringList({"Trip"}));
    click(zones(QStringLiteral("Trip")).expander.center());
    // Opening Trip also brings back the third level: collapsing a parent leaves the expanded state
    // of its children alone.
    EXPECT_EQ(rows(), QStringList({"Trip", "  Hotel booked", "    Compare prices"}));
}

// A new task starts at priority 0, so four clicks give 1, 2 and 3 and then wrap to 0.
TEST_F(TodoListTest, PriorityStripCyclesThroughFourValues)
{
    const std::string id = add(QStringLiteral("Tax return"));
    makeList();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        // The rectangle is read again on each pass, because a change of priority can rebuild the
        // rows. One pixel in from the left edge hits the strip and not the check box.
        const QRect row = list->visualRect(rowIndex(QStringLiteral("Tax return")));
        click(QPoint(row.left() + 1, row.center().y()));
        seen.push_back(task(id).priority);
    }
    EXPECT_EQ(seen, std::vector<int>({1, 2, 3, 0}));
}

// Completing by a click has to follow the same path as the manager's own call: the task becomes
// done and a fresh open copy appears, one interval later.
TEST_F(TodoListTest, CheckBoxOfARepeatingTaskSpawnsTheNextCopy)
{
    const std::string id = add(QStringLiteral("Water plants"));
    manager->SetTodoDue(id, localTime(2026, 3, 10, 18, 0));
    manager->SetTodoRepeat(id, kRepeatDaily, 1);
    makeList();

    click(zones(QStringLiteral("Water plants")).check.center());
    EXPECT_TRUE(task(id).is_done);
    ASSERT_EQ(manager->Todos().size(), 2u);
    // Picks the copy as the one whose id is not the original's, so the test does not depend on
    // where the manager inserts it. The reference points into the manager's list and holds as long
    // as no task is added or removed.
    const JSTodoNode &copy = manager->Todos()[0].todo_id == id ? manager->Todos()[1] : manager->Todos()[0];
    EXPECT_FALSE(copy.is_done);
    // One day on from 10 March at 18:00 is 11 March at 18:00: the date moves and the time of day
    // stays.
    EXPECT_EQ(copy.due_time, localTime(2026, 3, 11, 18, 0));
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(TodoListTest, CrossAndDeleteRemoveSubtasksAndCopiesWithoutAsking)
{
    const std::string trip = add(QStringLiteral("Trip"));
    sub(trip, QStringLiteral("Pack"));
    const std::string plants = add(QStringLiteral("Water plants"));
    manager->SetTodoDue(plants, localTime(2026, 3, 10, 18, 0));
    manager->SetTodoRepeat(plants, kRepeatDaily, 1);
    manager->SetTodoDone(plants, true, true); // spawns the next copy
    const std::string bank = add(QStringLiteral("Call bank"));
    const std::string mail = add(QStringLiteral("Mail"));
    sub(mail, QStringLiteral("Stamps"));
    makeList();
    // Seven records: Trip, Pack, the done Water plants, its open copy, Call bank, Mail and Stamps.
    ASSERT_EQ(manager->Todos().size(), 7u);

    click(zones(QStringLiteral("Trip")).remove.center());
    // The cross on Trip takes Pack with it, so 7 becomes 5.
    EXPECT_EQ(manager->Todos().size(), 5u);

    // Delete works on the selection, so it has to hold just the rows chosen below and nothing left
    // over from the click on the cross.
    list->clearSelection();
    list->item(list->row(list->findItems(QStringLiteral("Mail"), Qt::MatchExactly).front()))->setSelected(true);
    // Two rows have this title. Just the done one is selected, so that the loss of its open copy
    // can be put down to the deletion following the series.
    for (QListWidgetItem *item : list->findItems(QStringLiteral("Water plants"), Qt::MatchExactly)) {
        if (item->data(DoneRole).toBool()) {
            item->setSelected(true);
        }
    }
    QTest::keyClick(list, Qt::Key_Delete);
    // Two selected rows take four records away: Mail with Stamps, and the done Water plants with
    // its copy. From 5, Call bank alone remains.
    ASSERT_EQ(manager->Todos().size(), 1u);
    EXPECT_EQ(manager->Todos().front().todo_id, bank);
    // The list built by the fixture logs its commands here, and deleting passes through none of
    // them.
    EXPECT_TRUE(list->calls.isEmpty());
}

// Each gesture must reach its own command, in the order performed. The task has no due date, yet
// its due zone still answers a click.
TEST_F(TodoListTest, ZonesOpenTheirCommands)
{
    const std::string id = add(QStringLiteral("Report"));
    manager->SetTodoNote(id, QStringLiteral("see mail"));
    manager->SetTodoFile(id, env().path("report.txt"));
    manager->SetTodoRepeat(id, kRepeatWeekly, 1);
    makeList();
    const TodoRowZones z = zones(QStringLiteral("Report"));

    click(z.note.center());
    click(z.repeat.center());
    click(z.due.center());
    doubleClick(z.file.center());
    // Built by hand, as QTest has no helper for context menu events. The event needs the spot
    // twice: in the viewport for finding the row, and on the screen for placing a menu.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, z.title.center(), list->viewport()->mapToGlobal(z.title.center()));
    QApplication::sendEvent(list->viewport(), &menu);
    EXPECT_EQ(list->calls,
              QStringList({"note Report", "repeat Report", "due Report", "open Report", "menu Report"}));
}

TEST_F(TodoListTest, TheLockRefusesEditsAndLeavesDragAndArchive)
{
    const std::string trip = add(QStringLiteral("Trip"));
    sub(trip, QStringLiteral("Pack"));
    const std::string id = add(QStringLiteral("Report"));
    manager->SetTodoNote(id, QStringLiteral("see mail"));
    manager->SetTodoRepeat(id, kRepeatWeekly, 1);
    manager->SetTodoPriority(id, 2);
    makeList();
    list->setLocked(true);
    // The flag is passed on to the delegate as well, because the rows are drawn differently while
    // locked.
    EXPECT_TRUE(list->delegate->locked);
    const TodoRowZones z = zones(QStringLiteral("Report"));
    const QRect row = list->visualRect(rowIndex(QStringLiteral("Report")));
    // A copy, not a reference: the manager's own list would shrink along with a wrongly deleted
    // task, and the size check could not fail.
    const std::vector<JSTodoNode> before = manager->Todos();

    // Each entry pairs a name for the failure trace with a gesture. The lambdas hold the local
    // zones by reference and run further down in this same test.
    const std::vector<std::pair<const char *, std::function<void()>>> refused = {
        {"priority strip", [&] { click(QPoint(row.left() + 1, row.center().y())); }},
        {"check box", [&] { click(z.check.center()); }},
        {"delete cross", [&] { click(z.remove.center()); }},
        {"due text", [&] { click(z.due.center()); }},
        {"note icon", [&] { click(z.note.center()); }},
        {"repeat icon", [&] { click(z.repeat.center()); }},
        {"expander", [&] { click(zones(QStringLiteral("Trip")).expander.center()); }},
        {"double click on the title", [&] { doubleClick(z.title.center()); }},
        {"F2", [&] {
             // F2, and the Return and Delete entries after it, act on the current row. Setting it
             // here gives all three a target, so that a refusal means something.
             list->setCurrentRow(rowIndex(QStringLiteral("Report")).row());
             QTest::keyClick(list, Qt::Key_F2);
         }},
        {"Return", [&] { QTest::keyClick(list, Qt::Key_Return); }},
        {"Delete", [&] { QTest::keyClick(list, Qt::Key_Delete); }},
        {"context menu", [&] {
             QContextMenuEvent menu(QContextMenuEvent::Mouse, z.title.center(),
                                    list->viewport()->mapToGlobal(z.title.center()));
             QApplication::sendEvent(list->viewport(), &menu);
         }},
    };
    // The full set of checks runs after each gesture, so a failure names the gesture that got
    // through. Three rows rule out a collapse of Trip, which would leave 2, and an empty log rules
    // out the commands.
    for (const auto &entry : refused) {
        SCOPED_TRACE(entry.first);
        entry.second();
        EXPECT_EQ(manager->Todos().size(), before.size());
        EXPECT_EQ(task(id).priority, 2);
        EXPECT_FALSE(task(id).is_done);
        EXPECT_EQ(rows().size(), 3);
        EXPECT_EQ(list->titleEditor, nullptr);
        EXPECT_TRUE(list->calls.isEmpty()) << list->calls.join(QStringLiteral(", ")).toStdString();
    }

    // Still working: dragging the window by empty space and the archive menu.
    QSignalSpy begin(list, &DeskTodoList::sigDragBegin);
    QSignalSpy move(list, &DeskTodoList::sigDragMove);
    QSignalSpy end(list, &DeskTodoList::sigDragEnd);
    // Has to lie below the last of the three rows, because a press on a row does not start a
    // window drag.
    const QPoint empty(200, 300);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    // The move itself has no causing button, hence NoButton, but it reports the left button as
    // held, and that makes it part of a drag.
    QMouseEvent drag(QEvent::MouseMove, empty + QPoint(5, -7), list->viewport()->mapToGlobal(empty + QPoint(5, -7)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drag);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty + QPoint(5, -7));
    ASSERT_EQ(begin.size(), 1);
    // The signals carry screen positions, not viewport ones, since the window under the pointer
    // moves during a real drag.
    EXPECT_EQ(begin.front().front().toPoint(), list->viewport()->mapToGlobal(empty));
    ASSERT_EQ(move.size(), 1);
    EXPECT_EQ(move.front().front().toPoint(), list->viewport()->mapToGlobal(empty + QPoint(5, -7)));
    EXPECT_EQ(end.size(), 1);
    EXPECT_FALSE(list->draggingWindow);
    // A row is selected on purpose: the menu at an empty spot must still be the archive menu, not
    // the one for a task.
    list->item(0)->setSelected(true);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, empty, list->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(list->viewport(), &menu);
    EXPECT_EQ(list->calls, QStringList({"archive"}));
}

// Six ways to finish an edit are run in turn on the same task, so each case starts from the title
// the one before it left behind.
TEST_F(TodoListTest, TitleEditorCommitsDiscardsAndIgnoresBlanks)
{
    const std::string id = add(QStringLiteral("Draft"));
    add(QStringLiteral("Other"));
    QLineEdit elsewhere;
    makeList();
    // Done after makeList, which provides the host. The field is a local and is destroyed before
    // the fixture's host, which takes it off the host's children; the other way round the host
    // would delete an object on the stack.
    elsewhere.setParent(host.get());
    elsewhere.setGeometry(0, 300, 100, 20);
    // A widget that is not shown cannot take the focus, and the focus loss case depends on that.
    elsewhere.show();

    struct EditCase {
        const char *name;
        QString typed;
        std::function<void()> finish;
        // Depends on the order of the cases: Escape and the blank title both expect "Four", the
        // last title that was committed.
        QString expected;
    };
    // Taken once, while the task is still called Draft. After the first commit a look-up by that
    // title would find nothing, but the spot stays right.
    const QPoint title = zones(QStringLiteral("Draft")).title.center();
    const std::vector<EditCase> cases = {
        {"Return", QStringLiteral("One"), [&] { QTest::keyClick(list->titleEditor, Qt::Key_Return); }, "One"},
        {"Enter", QStringLiteral("Two"), [&] { QTest::keyClick(list->titleEditor, Qt::Key_Enter); }, "Two"},
        {"focus loss", QStringLiteral("Three"), [&] { elsewhere.setFocus(Qt::MouseFocusReason); }, "Three"},
        {"press elsewhere", QStringLiteral("Four"),
         [&] { click(zones(QStringLiteral("Other")).title.center()); }, "Four"},
        {"Escape", QStringLiteral("Five"), [&] { QTest::keyClick(list->titleEditor, Qt::Key_Escape); }, "Four"},
        {"blank", QStringLiteral("   "), [&] { QTest::keyClick(list->titleEditor, Qt::Key_Return); }, "Four"},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        doubleClick(title); // the first row stays the edited task
        // The pointer is used by the checks and by most of the finishing steps, so a missing
        // editor has to stop the test here.
        ASSERT_NE(list->titleEditor, nullptr);
        EXPECT_EQ(list->editingId.toStdString(), id);
        EXPECT_TRUE(list->titleEditor->hasFocus());
        // The editor opens with the present title, and without clearing it the typed text would be
        // mixed with the old one.
        list->titleEditor->clear();
        QTest::keyClicks(list->titleEditor, c.typed);
        c.finish();
        // The editor must be gone whichever way the edit ended, since the next case opens a new
        // one.
        EXPECT_EQ(list->titleEditor, nullptr);
        EXPECT_EQ(task(id).title, c.expected);
    }
    // F2 opens the editor on the current row.
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_NE(list->titleEditor, nullptr);
    EXPECT_EQ(list->titleEditor->text(), list->item(0)->text());
    // Closes the editor, so that no edit is pending when the fixture is taken down.
    QTest::keyClick(list->titleEditor, Qt::Key_Escape);
}

// The program's end saves every record while a title is still being typed:
// the typed title is in the store, read back from the file.
TEST_F(TodoListTest, SavingAllTakesTheTitleBeingTyped)
{
    const std::string id = add(QStringLiteral("Draft"));
    makeList();
    doubleClick(zones(QStringLiteral("Draft")).title.center());
    ASSERT_NE(list->titleEditor, nullptr);
    list->titleEditor->clear();
    QTest::keyClicks(list->titleEditor, QStringLiteral("Typed before the end"));
    // The call goes to the manager, which knows nothing of the editor's text. The list has to
    // commit the open edit before the records are written, or the file would hold "Draft".
    manager->SaveAll();
    EXPECT_EQ(list->titleEditor, nullptr);
    std::vector<JSTodoNode> stored;
    ASSERT_TRUE(loadTodos(&stored));
    const auto row = std::find_if(stored.begin(), stored.end(), [&](const JSTodoNode &t) { return t.todo_id == id; });
    // Guards the access through the iterator below.
    ASSERT_NE(row, stored.end());
    EXPECT_EQ(row->title, QStringLiteral("Typed before the end"));
}

// The list starts on an empty manager and then answers for a task added later, without being built
// again.
TEST_F(TodoListTest, EmptyStatesAndLookUps)
{
    makeList();
    EXPECT_EQ(list->count(), 0);
    const std::string id = add(QStringLiteral("Only"));
    manager->SetTodoPriority(id, 3);
    manager->SetTodoFile(id, "/tmp/x.txt");
    const QString qid = QString::fromStdString(id);
    EXPECT_EQ(list->taskFilePath(qid), QStringLiteral("/tmp/x.txt"));
    EXPECT_EQ(list->taskPriority(qid), 3);
    EXPECT_FALSE(list->isTaskDone(qid));
    // An unknown id gives an empty path and priority 0, the same answers as for a task without a
    // file or a priority, so callers cannot tell these apart.
    EXPECT_EQ(list->taskFilePath(QStringLiteral("nope")), QString());
    EXPECT_EQ(list->taskPriority(QStringLiteral("nope")), 0);
    EXPECT_EQ(list->dialogParent(), list);
    // The mark is a dynamic property on the host window. With it set, dialogs get no parent;
    // without it, the list itself is the parent.
    host->setProperty("dvDesktopLayer", true);
    EXPECT_EQ(list->dialogParent(), nullptr);
}

TEST_F(TodoListTest, ToolTipTextListsEveryFieldAsPlainText)
{
    const std::string parent = add(QStringLiteral("Trip"));
    // The due time is set on the parent alone, so the leaf's tooltip has to take it from there and
    // say that it is inherited.
    manager->SetTodoDue(parent, localTime(2026, 3, 12, 17, 30));
    const std::string leaf = sub(parent, QStringLiteral("<img src=x>Book"));
    manager->SetTodoPriority(leaf, 2);
    manager->SetTodoRepeat(parent, kRepeatNone, 1);
    makeList();
    // One field per line, in a fixed order. Fields without a value are still listed, with the word
    // for "none", and the title appears here with its markup unescaped.
    EXPECT_EQ(rowIndex(QStringLiteral("<img src=x>Book")).data(Qt::ToolTipRole).toString(),
              QStringLiteral("<img src=x>Book\n优先级：中\n重复：不重复\n截止：2026-03-12 17:30（继承自父任务）\n"
                             "标签：无\n关联文件：无\n备注：无"));
    EXPECT_TRUE(rowIndex(QStringLiteral("<img src=x>Book")).data(DueInheritedRole).toBool());
    EXPECT_FALSE(rowIndex(QStringLiteral("Trip")).data(DueInheritedRole).toBool());
    // Trip has one subtask and it is still open.
    EXPECT_EQ(rowIndex(QStringLiteral("Trip")).data(ProgressRole).toString(), QStringLiteral("0/1"));

    // Shown escaped: the markup in the title stays text.
    const QPoint at = zones(QStringLiteral("<img src=x>Book")).title.center();
    // Sent straight to the viewport, so the test does not have to wait for the hover delay.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    // Checked in two pieces, which leaves open how the blank between "img" and "src" is written in
    // the shown text.
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;img")) && QToolTip::text().contains(QStringLiteral("x&gt;Book"))) << QToolTip::text().toStdString();
    EXPECT_FALSE(QToolTip::text().contains(QStringLiteral("<img")));
    // The tooltip belongs to the whole application and would otherwise stay up into the next test.
    QToolTip::hideText();
}

} // namespace
} // namespace todotest
