// A box's title and its tabs count the same items, the ones its tabs hold,
// after every way items come, go or move.
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/chrome/DVTabBarStyle.h"
#include "dovrel/core/data/DataConfig.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds the drag data that the drop steps send by hand. The object has no parent, so the caller
// owns it. Both callers keep it in a unique_ptr until their events have been delivered, because
// Qt's drag events only point at their mime data.
QMimeData *desktopDragMime(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths) {
        urls << QUrl::fromLocalFile(p);
    }
    mime->setUrls(urls);
    // The step that moves an item within its tab replaces this value with 200 before it sends its
    // events.
    mime->setProperty("drag-from", 100);
    return mime;
}

// The number a tab's label ends with: "(n)", or "(hits/n)" while a search runs.
int tabLabelCount(const QString &label)
{
    // Only the last bracket counts, because the pattern is tied to the end: "Photos (3) (7)" gives
    // 7, and "Docs (2/5)" gives 5, the total rather than the hits. A label with no such ending
    // gives -1, which no list size can equal, so a missing count fails the comparison instead of
    // passing as zero.
    static const QRegularExpression kCount(QStringLiteral("\\((?:\\d+/)?(\\d+)\\)$"));
    const QRegularExpressionMatch m = kCount.match(label);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Reads the total at the end of a box title. "新建格子 1 · 共 7 项" gives 7, since the number in the
// name is not followed by the ending the pattern asks for. Without that ending the result is -1,
// which cannot match a sum of list sizes.
int titleCount(const QString &title)
{
    static const QRegularExpression kCount(QStringLiteral("共 (\\d+) 项$"));
    const QRegularExpressionMatch m = kCount.match(title);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Compares what the user reads (tab labels and title) with what the lists hold (records and rows),
// so that a count kept separately and gone stale shows up as a difference.
class BoxCountsTest : public BoxWindowTest {
protected:
    DeskBoxList *listOf(DVBoxWindow *box, int tab)
    {
        // Gives null when the index has no page or the page is no DeskBoxList, so callers check
        // the result or make sure of the index first.
        return qobject_cast<DeskBoxList *>(box->tabWidget()->widget(tab));
    }
    // Takes the names from the records and not from visible rows, so items hidden by a search are
    // still listed. The folder is dropped, which lets the expected lists be written as plain file
    // names.
    QStringList heldNames(DeskBoxList *list)
    {
        QStringList names;
        for (const BoxGridItem *record : list->records()) {
            names << QFileInfo(record->path).fileName();
        }
        return names;
    }
    // Once the event loop has run: every tab shows the number of items its
    // list holds (each with a row), the title shows their sum, and the tabs
    // hold `expected` (file names per tab, in any order).
    void expectCountsAgree(DVBoxWindow *box, const std::vector<QStringList> &expected, const std::string &why)
    {
        // Every step passes through the same checks below, so the trace is what tells which step a
        // failure belongs to.
        SCOPED_TRACE(why);
        QTabBar *bar = box->tabWidget()->tabBar();
        // A silent version of the checks: it is polled, and a mismatch on an early poll is not yet
        // a failure. The null test stands first in the condition so that the list is not
        // dereferenced when the page has the wrong type.
        auto shown = [&] {
            int sum = 0;
            for (int i = 0; i < box->tabWidget()->count(); ++i) {
                DeskBoxList *list = listOf(box, i);
                const int count = tabLabelCount(DVTabBarStyle::tabLabel(bar, i, bar->tabRect(i)));
                if (!list || count != static_cast<int>(list->records().size()) ||
                    list->count() != static_cast<int>(list->records().size())) {
                    return false;
                }
                sum += count;
            }
            // With labels ending in (5) and (2), the title must end in 7. An empty tab has to show
            // (0), as a label without a number reads as -1.
            return titleCount(box->titleBar()->titleLabel()->text()) == sum;
        };
        // The counts settle as soon as the event loop runs; the deadline only
        // covers files that arrive through the thread pool.
        const bool settled = dvtest::waitWithEvents([&] {
            // These two tests make the loop below possible: shown() has found a list on every
            // page, and equal sizes mean each expected index has a page.
            if (!shown() || box->tabWidget()->count() != static_cast<int>(expected.size())) {
                return false;
            }
            for (size_t i = 0; i < expected.size(); ++i) {
                QStringList held = heldNames(listOf(box, static_cast<int>(i)));
                QStringList want = expected[i];
                // Sorted copies are compared, so only which files a tab holds is checked, not
                // their order. The steps that reorder items therefore prove that nothing is lost
                // or doubled, not where an item ends up.
                held.sort();
                want.sort();
                if (held != want) {
                    return false;
                }
            }
            return true;
        });
        // The same checks again, this time as expectations, so that a failure names the tab, its
        // label and the names that differ instead of only reporting that the wait ran out.
        int sum = 0;
        for (int i = 0; i < box->tabWidget()->count(); ++i) {
            const QString label = DVTabBarStyle::tabLabel(bar, i, bar->tabRect(i));
            DeskBoxList *list = listOf(box, i);
            // Leaves this helper only; the test goes on with its next step.
            ASSERT_TRUE(list);
            EXPECT_EQ(list->count(), static_cast<int>(list->records().size())) << "tab " << i << " rows";
            EXPECT_EQ(tabLabelCount(label), static_cast<int>(list->records().size()))
                << "tab " << i << " label " << label.toStdString();
            // A box with more tabs than expected must not read past the end of the vector. The
            // surplus itself is reported by the tab count check after the loop.
            if (static_cast<size_t>(i) < expected.size()) {
                QStringList held = heldNames(list);
                QStringList want = expected[static_cast<size_t>(i)];
                held.sort();
                want.sort();
                EXPECT_EQ(held, want) << "tab " << i;
            }
            sum += static_cast<int>(list->records().size());
        }
        EXPECT_EQ(box->tabWidget()->count(), static_cast<int>(expected.size()));
        EXPECT_EQ(titleCount(box->titleBar()->titleLabel()->text()), sum)
            << box->titleBar()->titleLabel()->text().toStdString();
        EXPECT_TRUE(settled);
    }
};

// Runs one long chain of changes on a single box. Each step starts from the state the one before
// left, so adding, removing or moving a step means working out the expected lists of all later
// steps again.
TEST_F(BoxCountsTest, TitleAndTabsCountWhatTheTabsHoldAfterEveryChange)
{
    dataConfig()->setValue(QStringLiteral("box/drop_append"), true);
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("One"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")}),
                   tabOf(QStringLiteral("Two"), {QStringLiteral("c.txt")})};
    DVBoxWindow *box = makeBox(&record, QRect(100, 100, 900, 520));
    box->show();
    QCoreApplication::processEvents();
    const QString desk = desktopFolderPath() + QLatin1Char('/');
    // Makes the selection exactly the named files: rows that don't match are deselected
    // explicitly, and a row without a record counts as no match.
    auto selectIn = [](DeskBoxList *list, const QStringList &files) {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i) {
            const BoxGridItem *held = list->recordOf(list->item(i));
            list->item(i)->setSelected(held && files.contains(QFileInfo(held->path).fileName()));
        }
    };
    // Stays null until a step makes the second box; from then on the loop checks that box as well.
    // It is declared before the table because the steps capture it by reference, as they do `box`,
    // which the last step replaces.
    DVBoxWindow *other = nullptr;

    // One change and the complete contents of every tab after it, not just what the change added
    // or took away.
    struct Step {
        const char *why;
        std::function<void()> run;
        std::vector<QStringList> expected;
    };
    const std::vector<Step> steps = {
        {"loaded at start", [] {}, {{"a.txt", "b.txt"}, {"c.txt"}}},
        {"desktop items dropped on the list",
         [&] {
             const QStringList paths{desktopFile(QStringLiteral("d.txt")), desktopFile(QStringLiteral("e.txt")),
                                     desktopFile(QStringLiteral("f.txt"))};
             // Calls the drop handler directly, without drag events. Three files join the two
             // already there, so the first tab goes to 5 and the title to 6.
             listOf(box, 0)->dropFromDesktop(paths, Qt::MoveAction, QPoint(5, 5));
         },
         {{"a.txt", "b.txt", "d.txt", "e.txt", "f.txt"}, {"c.txt"}}},
        {"desktop items dropped on the second tab's tab",
         [&] {
             std::unique_ptr<QMimeData> mime(desktopDragMime({desktopFile(QStringLiteral("g.txt"))}));
             QTabBar *bar = box->tabWidget()->tabBar();
             // The position picks the tab that receives the file: g.txt must land in the second
             // tab, which then holds 2 items.
             const QPoint at = bar->tabRect(1).center();
             // An enter event comes before the drop, as in a real drag, where a widget gets the
             // drop only after it has accepted the drag.
             QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(bar, &enter);
             QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton,
                             Qt::NoModifier);
             QCoreApplication::sendEvent(bar, &drop);
         },
         {{"a.txt", "b.txt", "d.txt", "e.txt", "f.txt"}, {"c.txt", "g.txt"}}},
        {"a file the monitor reports created for this tab",
         [&] { listOf(box, 1)->OnFileCreated(desktopFile(QStringLiteral("h.txt")), QPoint()); },
         {{"a.txt", "b.txt", "d.txt", "e.txt", "f.txt"}, {"c.txt", "g.txt", "h.txt"}}},
        {"a file the monitor reports created at a point inside the list",
         [&] { listOf(box, 0)->OnFileCreated(desktopFile(QStringLiteral("i.txt")), QPoint(5, 5)); },
         {{"a.txt", "b.txt", "d.txt", "e.txt", "f.txt", "i.txt"}, {"c.txt", "g.txt", "h.txt"}}},
        {"files deleted",
         [&] {
             // The files leave the disk before the box is told, so the box sees the state a real
             // report would describe. One report covers both tabs: 6 and 3 items become 5 and 2.
             QFile::remove(desk + "b.txt");
             QFile::remove(desk + "g.txt");
             box->OnFilesChange(QStringList(), {desk + "b.txt", desk + "g.txt"});
         },
         {{"a.txt", "d.txt", "e.txt", "f.txt", "i.txt"}, {"c.txt", "h.txt"}}},
        {"a file renamed",
         [&] {
             QFile::rename(desk + "d.txt", desk + "dd.txt");
             box->OnRenameFileEvent(desk + "d.txt", desk + "dd.txt");
         },
         {{"a.txt", "dd.txt", "e.txt", "f.txt", "i.txt"}, {"c.txt", "h.txt"}}},
        {"a file renamed to a name the tab lists already",
         [&] {
             // Leaves a.txt as the only file of the two on disk, as after a rename over it. The
             // tab must end with one a.txt rather than two entries for the same path, so its 5
             // items become 4.
             QFile::remove(desk + "e.txt");
             box->OnRenameFileEvent(desk + "e.txt", desk + "a.txt");
         },
         {{"a.txt", "dd.txt", "f.txt", "i.txt"}, {"c.txt", "h.txt"}}},
        {"items moved to the other tab",
         [&] {
             DeskBoxList *one = listOf(box, 0);
             // Two items change tabs, so 4 and 2 become 2 and 4 while the title stays at 6.
             selectIn(one, {"f.txt", "i.txt"});
             listOf(box, 1)->dropFromSiblingList(one, QPoint());
         },
         {{"a.txt", "dd.txt"}, {"c.txt", "h.txt", "f.txt", "i.txt"}}},
        {"items moved to a place within the tab",
         [&] {
             DeskBoxList *two = listOf(box, 1);
             // The tab is shown and events are run before any item position is read, because
             // visualItemRect depends on a finished layout.
             box->tabWidget()->setCurrentIndex(1);
             selectIn(two, {"c.txt"});
             QCoreApplication::processEvents();
             std::unique_ptr<QMimeData> mime(desktopDragMime(two->selectedPaths()));
             mime->setProperty("drag-from", 200);
             const QRect last = two->visualItemRect(two->item(two->count() - 1));
             // Just past the right edge of the last item: for an item 80 wide the point lies 44 to
             // the right of its centre, which is behind the item and not on it.
             const QPoint end = last.center() + QPoint(last.width() / 2 + 4, 0);
             const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction;
             QDragEnterEvent enter(end, all, mime.get(), Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(two->viewport(), &enter);
             QDropEvent drop(QPointF(end), all, mime.get(), Qt::LeftButton, Qt::NoModifier);
             // Events sent by hand have no running drag to name their source, so the list is set
             // as the source here. The setting is static and is cleared right after the drop, or
             // it would still apply to later ones.
             DeskBoxList::setDropSourceForTest(two);
             QCoreApplication::sendEvent(two->viewport(), &drop);
             DeskBoxList::setDropSourceForTest(nullptr);
         },
         {{"a.txt", "dd.txt"}, {"c.txt", "h.txt", "f.txt", "i.txt"}}},
        {"sorted by name", [&] { listOf(box, 1)->sortBy(1); }, {{"a.txt", "dd.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt"}}},
        {"a search hiding items", [&] { box->onSearchTextChanged(QStringLiteral("h")); },
         {{"a.txt", "dd.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt"}}},
        {"a file created while the search runs",
         [&] { listOf(box, 0)->OnFileCreated(desktopFile(QStringLiteral("hh.txt")), QPoint()); },
         {{"a.txt", "dd.txt", "hh.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt"}}},
        {"the search cleared", [&] { box->onSearchTextChanged(QString()); },
         {{"a.txt", "dd.txt", "hh.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt"}}},
        {"files added from a to-do", [&] { box->addFilesToCurrentList({desktopFile(QStringLiteral("j.txt"))}); },
         {{"a.txt", "dd.txt", "hh.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt", "j.txt"}}},
        {"the tab switched", [&] { box->tabWidget()->setCurrentIndex(0); },
         {{"a.txt", "dd.txt", "hh.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt", "j.txt"}}},
        {"the language changed",
         [&] {
             // sendEvent delivers at once and takes no ownership, so an event on the stack is
             // enough.
             QEvent change(QEvent::LanguageChange);
             QCoreApplication::sendEvent(box, &change);
         },
         {{"a.txt", "dd.txt", "hh.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt", "j.txt"}}},
        {"a new tab", [&] { box->addNewTab(); },
         {{"a.txt", "dd.txt", "hh.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt", "j.txt"}, {}}},
        {"a tab moved to another box",
         [&] {
             // Starts at x 1100, clear of the first box, which ends at 1000.
             other = makeBox(nullptr, QRect(1100, 100, 700, 400));
             JSTabNode tab;
             // A failed assertion leaves only this lambda, which keeps an unfilled node from being
             // inserted into the other box.
             ASSERT_TRUE(box->takeTab(1, tab));
             other->insertTab(tab, 0);
         },
         {{"a.txt", "dd.txt", "hh.txt"}, {}}},
        {"a tab merged back from the other box",
         [&] {
             JSTabNode tab;
             ASSERT_TRUE(other->takeTab(0, tab));
             box->insertTab(tab, 1);
         },
         {{"a.txt", "dd.txt", "hh.txt"}, {"c.txt", "f.txt", "h.txt", "i.txt", "j.txt"}, {}}},
        {"a tab closed, its items back on the desktop",
         [&] {
             // The answer has to be in place before closeTab, which asks its question during the
             // call.
             answerNextMessageBox(true);
             box->closeTab(0);
         },
         {{"c.txt", "f.txt", "h.txt", "i.txt", "j.txt"}, {}}},
        {"the box saved and made again from what it saved",
         [&] {
             JSGridWindowNode saved;
             box->dump(saved);
             // The contents are dumped before the box is deleted. Assigning the new box to the
             // captured variable makes the loop below check the rebuilt one.
             delete box;
             box = makeBox(&saved, QRect(100, 100, 900, 520));
             box->show();
         },
         {{"c.txt", "f.txt", "h.txt", "i.txt", "j.txt"}, {}}},
    };
    int n = 0;
    for (const Step &step : steps) {
        step.run();
        expectCountsAgree(box, step.expected, step.why);
        if (other) {
            // The expected names are read from the second box itself, so this call checks that its
            // labels, rows and title agree, not which files it holds.
            std::vector<QStringList> held;
            for (int i = 0; i < other->tabWidget()->count(); ++i) {
                held.push_back(heldNames(listOf(other, i)));
            }
            expectCountsAgree(other, held, std::string("the other box after: ") + step.why);
        }
        // The third step is the drop on a tab, so the picture shows the box after both kinds of
        // drop. It depends on the order of the table.
        if (++n == 3) {
            saveBoxShot(box, QStringLiteral("box-counts-after-drops"));
        }
    }
    saveBoxShot(box, QStringLiteral("box-counts-final"));
}

// A row handed to addRecord must belong to the list it is called on. The row of the first tab is
// offered to the second, which has to refuse it and leave both lists as they were.
TEST_F(BoxCountsTest, ARowOfAnotherTabIsNeverTakenAsAnItemWithoutARow)
{
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("One"), {QStringLiteral("a.txt")}), tabOf(QStringLiteral("Two"), {})};
    DVBoxWindow *box = makeBox(&record);
    DeskBoxList *one = listOf(box, 0);
    DeskBoxList *two = listOf(box, 1);
    BoxGridItem item;
    ASSERT_TRUE(item.Init(desktopFile(QStringLiteral("b.txt")), QString()));
    // After the refusal the second list has no record and the first still has its one row, so the
    // labels must read 1 and 0 and the title 1.
    EXPECT_FALSE(two->addRecord(item, one->item(0), -1));
    EXPECT_EQ(two->records().size(), 0u);
    EXPECT_EQ(one->count(), 1);
    expectCountsAgree(box, {{"a.txt"}, {}}, "a foreign row refused");
}

} // namespace
