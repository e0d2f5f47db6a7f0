// The hub's desk layout saves, the freeze around monitor changes, the view
// commands and the reset of the floating windows.
#include "HubTestFixture.h"
#include "TestShots.h"

#include "core/FakeScreens.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/items/shell/DVIconCache.h"

#include <QCoreApplication>

namespace {

// Drives the hub's saves, reloads, view commands and window reset, and checks the stored layout
// document, the item grid, the recorded calls and the log lines. Tests that delete the document
// start from loadedHub(), which waits for the first save; otherwise that save could recreate the
// file behind their back. layoutPath() is worked out from the current screens and icon size at
// each call, so it names another file once either changes. A reload replaces the item manager, so
// tests compare its address to see the reload finish and fetch h.items() again afterwards.
class HubLayoutTest : public HubTest {
protected:
    std::string layoutPath()
    {
        return deskLayoutFilePath(screenSlotKey(ScreenList::instance().screens(), dataConfig()->GetDeskIconSize()));
    }

    bool exists(const std::string &path) { return QFileInfo::exists(QString::fromStdString(path)); }

    // Builds the hub and waits for the first load's queued save.
    DVDesktopWindow &loadedHub()
    {
        DVDesktopWindow &h = makeHub();
        const std::string path = layoutPath();
        // A timeout is recorded with EXPECT, because the ASSERT macros need a function that
        // returns void and this one returns the hub.
        EXPECT_TRUE(QTest::qWaitFor([&] { return exists(path); }, 60000)) << path;
        return h;
    }

    int storedSortType(const std::string &path)
    {
        JSDeskNode doc;
        // A document that does not parse gives -1, which is none of the orders used here, so a
        // broken file cannot pass for a stored order.
        return doc.FromJson(dvtest::readFile(path)) ? doc.sortType : -1;
    }
};

TEST_F(HubLayoutTest, UnchangedSavesWriteOnceAndAFailedWriteForcesTheNext)
{
    startDiagnostics();
    file("a.txt");
    file("b.txt");
    DVDesktopWindow &h = loadedHub();
    const std::string path = layoutPath();
    const std::string first = dvtest::readFile(path);

    // With the file gone, its return is the sign of a write. The hub compares with what it last
    // saved and not with the disk, so the deletion alone does not make it write.
    std::remove(path.c_str());
    h.SaveDesktopLayout(false, false);
    EXPECT_FALSE(exists(path)) << "same slot, same data: nothing written";

    // Puts a whole document back, so that the failing save has something to leave untouched.
    ASSERT_TRUE(dvtest::writeFile(path, first));
    // Changes the data, as an unchanged grid would be skipped before the write is even tried.
    h.items()->sortType = 2;
    // The write stops after its temporary file, as a full disk would stop it: the write fails.
    fileutil_detail::setAtomicStepHook(
        [](fileutil_detail::AtomicStep step) { return step != fileutil_detail::AtomicStep::TempWritten; });
    h.SaveDesktopLayout(false, false);
    // The hook is shared by later atomic writes too, so it has to go before the next save, which
    // is expected to succeed.
    fileutil_detail::setAtomicStepHook(nullptr);
    EXPECT_EQ(dvtest::readFile(path), first) << "the previous document stays whole";
    flushDiagLog();
    EXPECT_FALSE(screentest::diagTextsStartingWith(DiagCategory::App, "[WARN] DVDesktopWindow: 桌面布局保存失败").empty());

    // Nothing changed since the failed attempt. The save goes through because a failed write does
    // not count as the last saved state; if it did, order 2 would not reach the disk until
    // something else changed.
    h.SaveDesktopLayout(false, false);
    EXPECT_EQ(storedSortType(path), 2) << "the same text is written again after a failure";

    std::remove(path.c_str());
    // After the successful write the same data is skipped again, and the true in the second
    // argument below overrides that comparison.
    h.SaveDesktopLayout(false, false);
    EXPECT_FALSE(exists(path));
    h.SaveDesktopLayout(false, true);
    EXPECT_TRUE(exists(path)) << "forced";
}

TEST_F(HubLayoutTest, FrozenTopologyHoldsBackQueuedSavesButTakesItsSnapshot)
{
    startDiagnostics();
    file("a.txt");
    DVDesktopWindow &h = loadedHub();
    const std::string path = layoutPath();
    // Removed so that the order read back below can only come from the freeze's own snapshot.
    std::remove(path.c_str());
    h.items()->sortType = 3;

    h.FreezeLayoutSaving();
    EXPECT_TRUE(h.layoutFrozen());
    // Read without running the event loop, so the snapshot must be on disk when
    // FreezeLayoutSaving() returns.
    EXPECT_EQ(storedSortType(path), 3) << "the freeze's synchronous snapshot";
    EXPECT_EQ(std::count(hubLog().begin(), hubLog().end(), "box positions frozen"), 1);

    h.items()->sortType = 4;
    h.SaveDesktopLayout(true, false);
    // A second snapshot would store order 4, so the 3 read below proves both that the queued save
    // was held back and that this call did nothing.
    h.FreezeLayoutSaving(); // already frozen: no second snapshot
    EXPECT_EQ(storedSortType(path), 3);

    h.UnfreezeLayoutSaving();
    EXPECT_FALSE(h.layoutFrozen());
    EXPECT_EQ(hubLog().back(), "box positions free");
    // The held-back save handed nothing over, so the same data still counts as new.
    h.SaveDesktopLayout(false, false);
    EXPECT_EQ(storedSortType(path), 4);

    flushDiagLog();
    const auto heads = screentest::diagTextsStartingWith(DiagCategory::Topology, "== ");
    // One block for the start and one for the end: the repeated freeze adds no block of its own.
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_NE(heads[0].find(" topo-begin =="), std::string::npos) << heads[0];
    EXPECT_NE(heads[1].find(" topo-end =="), std::string::npos) << heads[1];
    EXPECT_EQ(startupTrace().lastPhase(), "desk.topo.end (unfreeze position saving)");
}

// A save that came due while frozen (a tidy into a box, a reload of the grid
// during a monitor change) is written on its own once the freeze is over.
TEST_F(HubLayoutTest, ASaveHeldBackByTheFreezeIsWrittenAfterIt)
{
    file("a.txt");
    DVDesktopWindow &h = loadedHub();
    const std::string path = layoutPath();
    h.FreezeLayoutSaving();
    h.items()->sortType = 4;
    h.SaveDesktopLayout(true, false); // the save timer's call, held back
    // The document still holds the snapshot taken at the freeze, before the order became 4.
    EXPECT_NE(storedSortType(path), 4);
    h.UnfreezeLayoutSaving();
    // No save is called after the unfreeze, so the write has to come out of the event loop that
    // this wait runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedSortType(path) == 4; }, 60000))
        << "the grid as it stood at the end of the freeze never reached the disk";
}

TEST_F(HubLayoutTest, GridBuiltForOtherMonitorsIsNeverWritten)
{
    file("a.txt");
    DVDesktopWindow &h = loadedHub();
    // Kept before the monitors change, since layoutPath() names a different slot afterwards.
    const std::string oldPath = layoutPath();
    std::remove(oldPath.c_str());
    monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, 1280, 800), true),
                          testMonitor(QStringLiteral("B"), QRect(1280, 0, 1024, 768), false)},
                         false);
    // The screen list now has two monitors, but the grid is still the one built for a single
    // monitor, as no event has run to reload it.
    ScreenList::instance().refresh();
    // Even a forced save is refused. Written under the new key, positions made for one monitor
    // would be taken for those of two; the check on the old path shows that they are not written
    // there either.
    h.SaveDesktopLayout(false, true);
    EXPECT_FALSE(exists(oldPath));
    EXPECT_FALSE(exists(layoutPath()));
}

TEST_F(HubLayoutTest, ChoosingAnOrderAgainReversesIt)
{
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    const struct {
        int type;
        bool ascending;
    } steps[] = {{1, true}, {1, false}, {2, true}, {2, false}, {2, true}, {4, true}};
    // A new type starts ascending and a repeated one flips the direction. Type 2 comes three times
    // running and so goes true, false, true, which shows that the third choice flips back instead
    // of staying reversed.
    for (const auto &s : steps) {
        h.OnSortBy(s.type);
        EXPECT_EQ(h.items()->sortType, s.type);
        EXPECT_EQ(h.items()->ascending, s.ascending) << s.type;
    }
}

TEST_F(HubLayoutTest, AutoArrangeResetsTheSortAndCompactsOnce)
{
    file("a.txt");
    const QString b = file("b.txt");
    DVDesktopWindow &h = makeHub();
    // The cell the first layout gave b, used below as the mark of a compacted grid.
    const QRect packed = item(b)->cellRect;
    auto moveFar = [&] {
        // MoveSelected() works on the selection, so whatever else is selected is dropped first and
        // b alone moves.
        h.items()->CancelAllSelectItems();
        item(b)->state |= DeskGridItem::kStateSelected;
        // A failing ASSERT in here leaves the lambda and not the test.
        ASSERT_TRUE(h.items()->MoveSelected(item(b), QPoint(600, 400)));
        ASSERT_NE(item(b)->cellRect, packed);
    };
    moveFar();
    h.OnSortBy(1);
    // The second call makes the order descending, so the reset below has both a type and a
    // direction to undo.
    h.OnSortBy(1);
    ASSERT_FALSE(h.items()->ascending);

    // Sent through the menu's signal, which also covers its connection to the hub.
    emit h.desktopMenu()->envAutoIcon(true);
    EXPECT_TRUE(h.items()->autoArrange);
    EXPECT_EQ(h.items()->sortType, 0);
    EXPECT_TRUE(h.items()->ascending);
    EXPECT_TRUE(dataConfig()->value(QStringLiteral("desk/auto-arrange")).toBool());
    EXPECT_EQ(item(b)->cellRect, packed) << "compacted";

    moveFar();
    // If this repeated switch compacted again, b would return to its packed cell.
    h.OnAutoArrange(true);
    EXPECT_NE(item(b)->cellRect, packed) << "already on: nothing happens";
    h.OnAutoArrange(false);
    EXPECT_FALSE(h.items()->autoArrange);
    EXPECT_NE(item(b)->cellRect, packed) << "switching off does not move items";
}

TEST_F(HubLayoutTest, RefreshBeforeTheFirstLoadOnlyLogsWhy)
{
    startDiagnostics();
    hostWidget = new QWidget;
    hub = new DVDesktopWindow(hostWidget);
    // There is no item manager yet at this point. The single line expected below shows that the
    // refresh stops before its usual begin line.
    hub->OnRefreshDesktop();
    flushDiagLog();
    const auto lines = screentest::diagTexts(DiagCategory::Refresh);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[refresh] ignored reason=manager-null");
}

TEST_F(HubLayoutTest, RefreshBlinksTheIconsAndReloadsTheSlot)
{
    startDiagnostics();
    file("a.txt");
    DVDesktopWindow &h = loadedHub();
    emit h.desktopMenu()->envRefreshDesktop();
    // The icons are hidden before the signal returns; the reload and their return need the event
    // loop.
    EXPECT_TRUE(h.items()->iconsHidden);
    // Serves to tell the managers apart and is not to be dereferenced, as the reload may free the
    // object.
    const DeskItemManager *before = h.items().get();
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.items().get() != before && !h.items()->iconsHidden; }, 60000));
    EXPECT_EQ(h.items()->items.size(), 2);
    flushDiagLog();
    const auto begin = screentest::diagTextsStartingWith(DiagCategory::Refresh, "[refresh] begin");
    ASSERT_EQ(begin.size(), 1u);
    // The recycle bin and a.txt make 2 icons. hidden=0 shows that the line is written before the
    // blink hides them.
    EXPECT_EQ(begin[0], "[refresh] begin icons=2 hidden=0 view=48");
    const auto done = screentest::diagTextsStartingWith(DiagCategory::Refresh, "[refresh] dispatched icons=2 box-paths=0");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NE(done[0].find(" cache=" + screenSlotKey(ScreenList::instance().screens(), 48).toStdString()),
              std::string::npos);
}

// Pixels of the item's icon rectangle that differ from the background.
int paintedIconPixels(const QImage &image, const DeskGridItem *item, QRgb background)
{
    int count = 0;
    // Clipped to the image, because reading a pixel outside it is invalid.
    const QRect r = item->iconRect.intersected(image.rect());
    // QRect's bottom() and right() are the last row and column inside, hence <=. An empty
    // rectangle has them below top() and left(), so the loops do not run and the count is 0.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            count += image.pixel(x, y) != background ? 1 : 0;
        }
    }
    return count;
}

TEST_F(HubLayoutTest, RefreshLeavesEveryDesktopIconItsPicture)
{
    monitors.setMonitors({screentest::monitor(QStringLiteral("A"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800), 96,
                                              true)},
                         false);
    ScreenList::instance().refresh();
    file("a.txt");
    QDir().mkpath(desk + QStringLiteral("/folder"));
    DVDesktopWindow &h = loadedHub();
    hostWidget->show();
    // The process-wide icon cache is ready a few seconds after the first hub
    // started, and stays so: refreshes after that make their items from it.
    ASSERT_TRUE(QTest::qWaitFor([] { return DVIconCache::instance().IsReady(); }, 60000));
    // Twice: a reload also follows the first one, whose notices came earlier.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const DeskItemManager *before = h.items().get();
        QTest::keyClick(&h, Qt::Key_F5);
        // Waits for the icons to be shown again as well as for the new manager, so the second F5
        // does not fall into the first one's blink.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.items().get() != before && !h.items()->iconsHidden; }, 60000));
    }
    // The recycle bin, a.txt and the folder.
    ASSERT_EQ(h.items()->items.size(), 3);
    // The cache's full refresh and its notices come from its worker; before the
    // fix the pictures never came back, so a few seconds are plenty.
    const auto allPictured = [&] {
        for (const DeskGridItem *item : h.items()->items) {
            if (item->iconPixmap.isNull()) {
                return false;
            }
        }
        return true;
    };
    (void)QTest::qWaitFor(allPictured, 60000);
    // qRgb() sets alpha to 255, as a pixel read from an RGB32 image has it, so untouched pixels
    // compare equal to this value.
    const QRgb background = qRgb(96, 128, 160);
    QImage image(h.size(), QImage::Format_RGB32);
    // Filled before the render: whatever the hub does not paint keeps this colour and counts as
    // background.
    image.fill(background);
    h.render(&image);
    dvtest::saveTestShot(image.copy(0, 0, 320, 400), QStringLiteral("hub_after_refresh"));
    for (const DeskGridItem *item : h.items()->items) {
        // The result of the wait above is dropped on purpose, since these checks name the item
        // that has no picture.
        EXPECT_FALSE(item->iconPixmap.isNull()) << item->name.toStdString();
        // More than a tenth of the rectangle must be painted. For 48 x 48 that is 2304 / 10 = 230
        // in whole numbers, so at least 231 pixels; a few stray ones are not enough.
        EXPECT_GT(paintedIconPixels(image, item, background), item->iconRect.width() * item->iconRect.height() / 10)
            << item->name.toStdString() << " has a picture on screen";
    }
}

// The order chosen before a reload is the order the reloaded grid knows, so
// choosing it again reverses it, and the stored document keeps it.
TEST_F(HubLayoutTest, StoredSortSurvivesAReloadAndARestart)
{
    file("b.txt");
    file("a.txt");
    DVDesktopWindow &h = loadedHub();
    h.OnSortBy(1);
    // Saved directly, so the order is on disk before the reload reads the document.
    h.SaveDesktopLayout(false, false);
    ASSERT_EQ(storedSortType(layoutPath()), 1);

    const DeskItemManager *before = h.items().get();
    h.OnRefreshDesktop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.items().get() != before; }, 60000));
    EXPECT_EQ(h.items()->sortType, 1);
    EXPECT_TRUE(h.items()->ascending);
    h.OnSortBy(1);
    EXPECT_FALSE(h.items()->ascending) << "the same order again reverses it";
    h.SaveDesktopLayout(false, false);
    // storedSortType() knows the type alone, which is 1 in both directions. The direction is
    // checked below, after the restart.
    EXPECT_EQ(storedSortType(layoutPath()), 1);

    // A new run reads the reversed order back.
    delete hostWidget;
    // Deleting the host also deleted the hub, its child, so neither old pointer may be used until
    // makeHub() has built new ones.
    hostWidget = nullptr;
    DVDesktopWindow &again = makeHub();
    EXPECT_EQ(again.items()->sortType, 1);
    EXPECT_FALSE(again.items()->ascending);
    // Had the restart lost the direction, this choice would give descending instead of ascending.
    again.OnSortBy(1);
    EXPECT_TRUE(again.items()->ascending);
}

TEST_F(HubLayoutTest, RefreshKeepsIconsTheUserHidByDoubleClick)
{
    startDiagnostics();
    file("a.txt");
    DVDesktopWindow &h = loadedHub();
    h.setDblClickHideIcons(true);
    // Stands for the user's double-click: with the switch on, hidden icons are a choice that the
    // refresh has to respect.
    h.items()->iconsHidden = true;
    const DeskItemManager *before = h.items().get();
    h.OnRefreshDesktop();
    EXPECT_TRUE(h.items()->iconsHidden);
    // Waits for the new manager alone; waiting for visible icons too, as after an ordinary
    // refresh, would run into the timeout here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.items().get() != before; }, 60000));
    EXPECT_TRUE(h.items()->iconsHidden) << "the reloaded grid stays hidden";
    flushDiagLog();
    const auto begin = screentest::diagTextsStartingWith(DiagCategory::Refresh, "[refresh] begin");
    ASSERT_EQ(begin.size(), 1u);
    // The grid holds two items, yet hidden ones are not counted as icons.
    EXPECT_EQ(begin[0], "[refresh] begin icons=0 hidden=1 view=48");
}

TEST_F(HubLayoutTest, IconSizeRebuildsTheCellsAndAsksForTheNewSlotsBoxes)
{
    file("a.txt");
    DVDesktopWindow &h = loadedHub();
    // The first load has already asked for the positions, so the checks below count from here.
    const int asked = featureCalls()["requestBoxPositions"];
    emit h.desktopMenu()->envBIcon(96);
    EXPECT_EQ(h.items()->ViewIconSize(), 96);
    EXPECT_EQ(h.items()->iconSizeSpec, QSize(96, 96));
    EXPECT_EQ(dataConfig()->GetDeskIconSize(), 96);
    EXPECT_EQ(featureCalls()["requestBoxPositions"], asked + 1);
    // The slot key contains the icon size, so layoutPath() now names a file that loading at the
    // old size did not write.
    EXPECT_TRUE(QTest::qWaitFor([&] { return exists(layoutPath()); }, 60000)) << "the new slot's document";
    // Choosing the current size again has to stop early, or the boxes would be asked to move for
    // nothing.
    h.OnIconSize(96);
    EXPECT_EQ(featureCalls()["requestBoxPositions"], asked + 1) << "no change, nothing asked";
}

TEST_F(HubLayoutTest, ResetFlowsChildrenIntoThePrimaryWorkAreaWithAScaledMargin)
{
    monitors.setMonitors({screentest::monitor(QStringLiteral("P"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040),
                                              144, true)},
                         false);
    ScreenList::instance().refresh();
    DVDesktopWindow &h = makeHub();
    auto *wide = new QWidget(&h);
    // Wider than the work area on purpose, so that the reset has to narrow it and not just move
    // it.
    wide->setGeometry(500, 500, 2000, 300);
    auto *small = new QWidget(&h);
    small->setGeometry(700, 900, 100, 50);
    auto *hidden = new QWidget(&h);
    hidden->setGeometry(5, 5, 10, 10);
    hidden->hide();
    auto *shadow = new QWidget(&h);
    shadow->setProperty("testBoxShadow", true);
    shadow->setGeometry(900, 900, 10, 10);
    wide->show();
    small->show();
    shadow->show();

    h.resetLayout();
    // 144 dpi is a scale of 1.5, so the margin is 18 and the largest width 1920 - 2 x 18 = 1884.
    EXPECT_EQ(wide->geometry(), QRect(18, 18, 1884, 300)) << "margin round(12 x 1.5), narrowed to 1920 - 36";
    // The wide window ends at 18 + 1884 = 1902, and another margin brings the next left edge to
    // 1920, the end of the work area. The small one therefore starts a row at y = 18 + 300 + 18 =
    // 336.
    EXPECT_EQ(small->pos(), QPoint(18, 18 + 300 + 18)) << "no room left of the wide one: next row";
    EXPECT_EQ(hidden->pos(), QPoint(5, 5));
    EXPECT_EQ(shadow->pos(), QPoint(900, 900)) << "a shadow follows its box";
    // The two moved are the wide and the small window; the hidden one and the shadow are left out
    // of the count.
    EXPECT_EQ(startupTrace().lastPhase(), "desk.resetLayout (primary=0,0 1920x1040 moved=2)");
}

TEST_F(HubLayoutTest, ResetWithoutAPrimaryScreenChangesNothing)
{
    DVDesktopWindow &h = makeHub();
    auto *child = new QWidget(&h);
    child->setGeometry(500, 500, 100, 100);
    child->show();
    monitors.setMonitors({}, false);
    ScreenList::instance().refresh();
    // Leaves a known phase as the last one, so a trace written by the reset would show up as a
    // change.
    tracePhase("test.before-reset");
    h.resetLayout();
    EXPECT_EQ(child->pos(), QPoint(500, 500));
    EXPECT_EQ(startupTrace().lastPhase(), "test.before-reset");
}

TEST_F(HubLayoutTest, TopologyLinesDescribeScreensChildrenAndTheBoxPositions)
{
    startDiagnostics();
    RecordingBoxLayer::positionPath = QString::fromStdString(env().path("data/box-pos.json"));
    // The blanks in front and the line break at the end are there to be trimmed: the dump is
    // expected to show the bare JSON on one line.
    ASSERT_TRUE(dvtest::writeFile(RecordingBoxLayer::positionPath.toStdString(), "  {\"boxes\":[]}\n"));
    DVDesktopWindow &h = makeHub();
    auto *box = new QWidget(&h);
    // Longer than the dump allows: the expected line keeps the first 24 characters, up to "long".
    box->setWindowTitle(QStringLiteral("A box with a rather long title"));
    box->setProperty("testBoxId", QStringLiteral("b7"));
    box->setProperty("testBoxFolded", true);
    box->setGeometry(10, 20, 300, 200);
    h.DumpTopologyDiag(QStringLiteral("check"));
    flushDiagLog();
    const auto lines = screentest::diagTexts(DiagCategory::Topology);
    // Guards the indexes used below, from the front and from the back.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_NE(lines[0].find(" check =="), std::string::npos);
    EXPECT_EQ(lines[1], "origin=0,0 desktop=1280x799 screens=1");
    EXPECT_EQ(lines[2], "  screen DISPLAY#Test#Panel#A geo2=0,0 1280x800 primary=1");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  widget QWidget 'A box with a rather long' geo=10,20 300x200 vis=0 box_id=b7 folder=1"),
              lines.end())
        << ::testing::PrintToString(lines);
    // The path and the content of the positions file close the dump, so they are looked up from
    // its end, whatever number of widget lines comes before.
    EXPECT_EQ(lines[lines.size() - 2], "  box-pos-slot=" + RecordingBoxLayer::positionPath.toStdString());
    EXPECT_EQ(lines.back(), "  box-pos-data={\"boxes\":[]}");
}

} // namespace
