// The hub's construction, timers, restores and the first layout.
#include "HubTestFixture.h"

#include "core/FakeScreens.h"
#include "dovrel/core/startup/HotkeyActions.h"
#include "dovrel/desktop/menus/DesktopMenu.h"

#include <QElapsedTimer>

// Follows the hub from construction through its restores, first load and later reloads to its
// destruction, and checks the signals and hot keys that reach it meanwhile. The fakes count calls
// and keep what they were given in static members, which are defined here once for the whole test
// program; tests in other files set them too. A test sets its configuration and fakes before
// makeHub() when the hub has to see them at the start. Deleting hostWidget deletes the hub with
// it, which is how the tests play a restart.
QStringList RecordingBoxLayer::boxKeys;
QStringList RecordingBoxLayer::tidyOffered;
QStringList RecordingBoxLayer::tidyRefused;
QString RecordingBoxLayer::positionPath;
QString RecordingBoxLayer::layoutKeyValue;
std::function<void()> RecordingBoxLayer::onRequestPositions;
bool RecordingFeatures::todoWanted = false;
bool RecordingFeatures::quitDialogOpen = false;
int RecordingFeatures::quitAnswer = 0;
std::function<void()> RecordingFeatures::whileQuitDialogOpen;
QWidget *RecordingFeatures::feedbackParent = nullptr;

namespace {

// The fake wall clock in milliseconds; it moves when a test changes it, so stall gaps can be
// tested without waiting.
qint64 g_now = 0;
qint64 fakeNow()
{
    return g_now;
}

TEST_F(HubTest, LayoutDiagnosticsTimerOnlyWithItsSwitch)
{
    EXPECT_FALSE(makeHub().hasLayoutDiagTimer());
    delete hostWidget;
    hostWidget = nullptr;
    // Set between the two hubs: the first was built without the variable and the second finds it
    // at its start.
    env().setVar("DOVREL_LAYOUT_DIAG", "");
    EXPECT_TRUE(makeHub().hasLayoutDiagTimer()) << "any value, even an empty one, switches it on";
}

TEST_F(HubTest, StallLinesOnlyPastTheThreshold)
{
    startDiagnostics();
    g_now = 1000000;
    // Installed before the hub exists, so that its first time reading also comes from the fake
    // clock.
    DVDesktopWindow::setWallClockForTest(&fakeNow);
    DVDesktopWindow &h = makeHub();
    // The gaps are 1400, 1600 and 1000 ms, and the middle one alone is reported. Each tick
    // measures from the one before it; counted from the start, the last would be 4000 ms and give
    // a second line.
    g_now += 1400;
    h.StallWatchTick();
    g_now += 1600;
    h.StallWatchTick();
    g_now += 1000;
    h.StallWatchTick();
    const auto lines = screentest::diagTextsStartingWith(DiagCategory::Ui, "[ui] stall");
    ASSERT_EQ(lines.size(), 1u);
    // Compared as a prefix, because what follows active= depends on the window that is active
    // during the run.
    EXPECT_EQ(lines[0].rfind("[ui] stall gap=1600ms modal=- active=", 0), 0u) << lines[0];
}

TEST_F(HubTest, RestoresAreScheduledOnce)
{
    dataConfig()->setValue(QStringLiteral("toolbox/created"), true);
    dataConfig()->setValue(QStringLiteral("toolbox/visible"), true);
    dataConfig()->setValue(QStringLiteral("DVWeatherWindow/is_open"), true);
    dataConfig()->setValue(QStringLiteral("DVNewsWindow/is_open"), false);
    RecordingFeatures::todoWanted = true;
    DVDesktopWindow &h = makeHub();
    // Applying the geometry again must not schedule the restores again; the counts of 1 below
    // would otherwise grow.
    h.ApplyHostGeometry();
    h.ApplyHostGeometry();
    // The restores are queued, so the event loop has to run before they can be counted.
    QTest::qWait(50);
    EXPECT_EQ(featureCalls()["toolbox"], 1);
    EXPECT_EQ(featureCalls()["todo"], 1);
    EXPECT_EQ(featureCalls()["weather"], 1);
    EXPECT_EQ(featureCalls()["news"], 0);
    // One pixel less in height than the 1280 x 800 monitor.
    EXPECT_EQ(h.geometry(), QRect(0, 0, 1280, 799));
}

TEST_F(HubTest, ToolboxCreatedButHiddenIsNotShown)
{
    dataConfig()->setValue(QStringLiteral("toolbox/created"), true);
    // Having been created is not enough for a restore: the toolbox must also have been visible.
    dataConfig()->setValue(QStringLiteral("toolbox/visible"), false);
    makeHub();
    QTest::qWait(50);
    EXPECT_EQ(featureCalls()["toolbox"], 0);
}

TEST_F(HubTest, FirstLayoutComesFromTheFoldersColumnByColumn)
{
    // b.txt is created first, so a.txt above b.txt in the grid is not simply the order of
    // creation.
    file("b.txt");
    file("a.txt");
    QDir().mkpath(desk + "/.hidden");
    DVDesktopWindow &h = makeHub();
    const auto grid = h.items();
    ASSERT_EQ(grid->items.size(), 3) << "the recycle bin and the two files; hidden names skipped";
    ASSERT_NE(grid->recycleBinItem, nullptr);
    DeskGridItem *a = item(desk + "/a.txt");
    DeskGridItem *b = item(desk + "/b.txt");
    // Stops the test before the pointers are used, should an item be absent.
    ASSERT_TRUE(a && b);
    // The same left edge and growing tops mean one column, filled downwards: recycle bin, a, b.
    EXPECT_EQ(grid->recycleBinItem->cellRect.left(), a->cellRect.left());
    EXPECT_LT(grid->recycleBinItem->cellRect.top(), a->cellRect.top());
    EXPECT_LT(a->cellRect.top(), b->cellRect.top());
    EXPECT_EQ(featureCalls()["requestBoxPositions"], 1);
    EXPECT_EQ(featureCalls()["start"], 1);
    EXPECT_TRUE(deskWindowAlive.load());
}

TEST_F(HubTest, CorruptLayoutIsMovedAsideAndRebuiltFromTheFolder)
{
    file("a.txt");
    const QString key = screenSlotKey(ScreenList::instance().screens(), dataConfig()->GetDeskIconSize());
    const std::string path = deskLayoutFilePath(key);
    // No hub has run yet to create the layout folder, and the file has to be in place before
    // makeHub() looks for it.
    platform::makeDirs(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
    ASSERT_TRUE(dvtest::writeFile(path, "{ this is not a layout"));
    DVDesktopWindow &h = makeHub();
    // The unreadable text is kept byte for byte under another name, so the rebuilt layout does not
    // destroy it.
    EXPECT_EQ(dvtest::readFile(path + ".corrupt"), "{ this is not a layout");
    EXPECT_EQ(h.items()->items.size(), 2);
}

TEST_F(HubTest, StoredItemsComeBeforeUnlistedFiles)
{
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    // A stored layout that knows only b.txt, in the first cell.
    DVDesktopWindow &first = makeHub();
    JSDeskNode doc;
    // Starting from a real dump keeps the rest of the document valid for this screen slot; the
    // item lists alone are edited.
    ASSERT_TRUE(first.items()->dump(&doc));
    const QRect firstCell = first.items()->recycleBinItem->cellRect;
    for (JSScreenNode &screen : doc.screens) {
        std::vector<JSItemNode> kept;
        for (JSItemNode &node : screen.items) {
            if (node.path == b) {
                // The stored position is a point. The centre of the cell lies well inside it, so
                // it leads back to that cell.
                node.pos = firstCell.center();
                kept.push_back(node);
            }
        }
        screen.items = kept;
    }
    // The first hub goes before the edited document is written, so it can no longer save its own
    // grid over it.
    delete hostWidget;
    hostWidget = nullptr;
    const QString key = screenSlotKey(ScreenList::instance().screens(), dataConfig()->GetDeskIconSize());
    ASSERT_TRUE(dvtest::writeFile(deskLayoutFilePath(key), doc.ToJson()));

    DVDesktopWindow &h = makeHub();
    ASSERT_EQ(h.items()->items.size(), 3);
    EXPECT_EQ(item(b)->cellRect, firstCell) << "the stored item keeps its cell";
    EXPECT_NE(item(a)->cellRect, firstCell);
    // The recycle bin held the first cell before. Not being listed in the document, it now has to
    // take a free one.
    EXPECT_NE(h.items()->recycleBinItem->cellRect, firstCell);
}

TEST_F(HubTest, DestructorRetiresTheHubForBackgroundTasks)
{
    INewFileNotify *first = &makeHub();
    ASSERT_TRUE(deskWindowAlive.load());
    std::atomic<int> calls{0};
    EXPECT_TRUE(callDeskWindow(first, [&] { ++calls; }));
    delete hostWidget;
    hostWidget = nullptr;
    EXPECT_FALSE(deskWindowAlive.load());
    // The pointer dangles by now, so the call must be refused without using it; the counter
    // staying at 1 proves that the function was not run.
    EXPECT_FALSE(callDeskWindow(first, [&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    // A task still holding the first window never reaches the next one.
    INewFileNotify *second = &makeHub();
    ASSERT_TRUE(deskWindowAlive.load());
    // The allocator may give the second hub the address of the first. The two cannot be told apart
    // then and the call goes through, so the expected result is whether the addresses are equal.
    EXPECT_EQ(callDeskWindow(first, [&] { ++calls; }), first == second);
    EXPECT_TRUE(callDeskWindow(second, [&] { ++calls; }));
}

} // namespace

namespace {

TEST_F(HubTest, HotKeysReachTheHubOnlyWhileItLives)
{
    makeHub();
    ASSERT_NE(hotkeyActions(), nullptr);
    hotkeyActions()->showToolbox();
    hotkeyActions()->showWeatherWindow();
    EXPECT_EQ(featureCalls()["toolbox"], 1);
    EXPECT_EQ(featureCalls()["weather"], 1);
    hub->ShowUpdateDoneToast();
    EXPECT_EQ(featureCalls()["update toast"], 1);
    delete hostWidget;
    hostWidget = nullptr;
    // The actions are fetched again, because the earlier ones belonged to the deleted hub. Null is
    // accepted here as well.
    if (IHotkeyActions *actions = hotkeyActions()) {
        actions->showToolbox(); // the logging stand-in again
    }
    EXPECT_EQ(featureCalls()["toolbox"], 1);
}

TEST_F(HubTest, DeskIconSizeFallsBackToTheFolderViewsWithoutAsking)
{
    installDesktopHub();
    // No hub window is built in this test. With the stored size removed, the 48 has to come from
    // the source that installDesktopHub() set up.
    dataConfig()->remove(QStringLiteral("desk/icon-size"));
    EXPECT_EQ(dataConfig()->GetDeskIconSize(), 48);
    dataConfig()->setValue(QStringLiteral("desk/icon-size"), 96);
    EXPECT_EQ(dataConfig()->GetDeskIconSize(), 96);
    // The source is static and would otherwise stay in force for later tests.
    CDataConfig::setShellIconSizeSource(nullptr);
}

} // namespace

namespace {

TEST_F(HubTest, VisualsAreTheBundledCursorAndDragImages)
{
    DVDesktopWindow &h = makeHub();
    // Minus one on both axes stands for a cursor picture that has not been loaded yet.
    EXPECT_EQ(h.cursorExtent(), QPoint(-1, -1));
    // Loaded 800 ms after the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.cursorPixmap().isNull(); }, 60000));
    // The arrow's antialiased outline reaches column 17 and row 27 of its 32 x 32 picture.
    EXPECT_EQ(h.cursorExtent(), QPoint(17, 27));
    EXPECT_EQ(h.dragMovePixmap().size(), QSize(20, 20));
    EXPECT_EQ(h.dragCopyPixmap().size(), QSize(20, 20));
    EXPECT_EQ(h.cursor().shape(), Qt::ArrowCursor);
}

} // namespace

namespace {

TEST_F(HubTest, LaterReloadsRunOnTheWorkerAndWaitForAMissingDocument)
{
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    // The first load is synchronous: its grid is there when the hub is made.
    const std::shared_ptr<DeskItemManager> first = h.items();
    // Holding the old grid in a shared pointer keeps it alive, so the new one cannot get the same
    // address and the comparison below is reliable.
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->items.size(), 2);
    // The first load saved its layout on the worker: take it away again.
    const std::string stored = deskLayoutFilePath(first->LayoutFileKey());
    // Deleting before the save has arrived would be useless: the worker would write the file
    // afterwards and the reload would find it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(stored)); }, 60000));
    std::remove(stored.c_str());

    QElapsedTimer clock; // started before the reload is asked for: never shorter than the worker's wait
    clock.start();
    h.onScreensChanged();
    EXPECT_EQ(h.items(), first) << "queued: the old grid stays until the new one arrives";
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.items() != first; }, 60000));
    EXPECT_GE(clock.elapsed(), 1000) << "no stored document: the worker waits a second first";
    EXPECT_EQ(h.items()->items.size(), 2);
    // One request for the first load and one for this reload.
    EXPECT_EQ(featureCalls()["requestBoxPositions"], 2);
}

} // namespace

namespace {

TEST_F(HubTest, QuitAsksOnceAndASecondRequestRaisesTheOpenDialog)
{
    DVDesktopWindow &h = makeHub();
    // With the confirmation off the quit goes straight through, so the counter stands at 1 before
    // the dialog cases.
    dataConfig()->setValue(QStringLiteral("settings/quit_confirm"), false);
    emit h.desktopMenu()->envQuitApp();
    EXPECT_EQ(quits, 1) << "no confirmation asked for";
    EXPECT_EQ(featureCalls()["quit dialog"], 0);

    dataConfig()->setValue(QStringLiteral("settings/quit_confirm"), true);
    RecordingFeatures::quitAnswer = 1;
    // The fake runs this while its dialog counts as open, so the second request arrives inside the
    // handling of the first.
    RecordingFeatures::whileQuitDialogOpen = [&h] { emit h.desktopMenu()->envQuitApp(); };
    emit h.desktopMenu()->envQuitApp();
    EXPECT_EQ(featureCalls()["quit dialog"], 1);
    EXPECT_EQ(featureCalls()["raise quit"], 1);
    // The two requests led to one accepted dialog and so to a single further quit, from 1 to 2.
    EXPECT_EQ(quits, 2);

    RecordingFeatures::quitAnswer = 0;
    // The function is static and refers to this test's hub, so it must not be left behind; here it
    // would also send another request during the next dialog.
    RecordingFeatures::whileQuitDialogOpen = nullptr;
    emit h.desktopMenu()->envQuitApp();
    EXPECT_EQ(quits, 2) << "declined";
}

TEST_F(HubTest, FeedbackDialogHasNoParentInsideTheDesktopLayer)
{
    DVDesktopWindow &h = makeHub();
    emit h.desktopMenu()->envShowFeedback();
    EXPECT_EQ(RecordingFeatures::feedbackParent, &h);
    // The same hub now sits in a host marked as the desktop layer, and the dialog must get no
    // parent instead of the hub.
    hostWidget->setProperty("dvDesktopLayer", true);
    emit h.desktopMenu()->envShowFeedback();
    EXPECT_EQ(RecordingFeatures::feedbackParent, nullptr);
    EXPECT_EQ(featureCalls()["feedback"], 2);
    emit h.desktopMenu()->envShowSettingCenter();
    emit h.desktopMenu()->envShowToolbox();
    EXPECT_EQ(featureCalls()["settings"], 1);
    EXPECT_EQ(featureCalls()["toolbox"], 1);
}

} // namespace

namespace {

TEST(HubTrayTest, NewBoxGoesToThePrimaryWorkAreasCentre)
{
    auto screen = [](const QRect &work, bool primary) {
        ScreenInfo s;
        s.relWorkRect = work;
        s.primary = primary;
        return s;
    };
    // The centre is (left + right) / 2 and (top + bottom) / 2, with QRect's right and bottom being
    // the last pixel inside: 0 + 1279 gives 639, and 800 + 2719 gives 1759. For the negative case,
    // -1001 - 992 = -1993 gives -996 and -7 - 4 = -11 gives -5.
    struct Case {
        std::vector<ScreenInfo> screens;
        QPoint expected;
    } cases[] = {
        {{screen(QRect(0, 0, 1280, 760), true)}, QPoint(639, 379)},
        {{screen(QRect(0, 0, 800, 600), false), screen(QRect(800, 0, 1920, 1040), true)}, QPoint(1759, 519)},
        {{screen(QRect(-1001, -7, 10, 4), true)}, QPoint(-996, -5)}, // truncated toward zero
        {{screen(QRect(0, 0, 800, 600), false)}, QPoint(0, 0)}, // no primary: the null rectangle
        {{}, QPoint(0, 0)},
    };
    for (const Case &c : cases) {
        // Without a primary screen the null rectangle has right and bottom at -1, and -1 / 2 is 0
        // in whole numbers, so the result is the origin.
        EXPECT_EQ(DVDesktopWindow::trayNewBoxPoint(c.screens), c.expected);
    }
}

} // namespace

namespace {

TEST_F(HubTest, TrayFeedbackAndToDoSignalsReachTheirHandlers)
{
    startDiagnostics();
    DVDesktopWindow &h = makeHub();
    // The signals belong to the recording fake, so the hub's interface pointer is cast back to
    // reach its emitter.
    auto *features = dynamic_cast<RecordingFeatures *>(h.features());
    ASSERT_NE(features, nullptr);
    emit features->emitter.trayCreateBox();
    emit features->emitter.trayShowSettingCenter();
    emit features->emitter.feedbackNotify(QStringLiteral("反馈"), QStringLiteral("已发送"));
    emit features->emitter.todoNotify(QStringLiteral("提醒"), QStringLiteral("开会"));
    EXPECT_EQ(featureCalls()["settings"], 1);
    // The primary work area is 1280 x 800 at the origin: its centre, truncated,
    // 280 px from the new box's left and 16 px below its top.
    const std::vector<std::string> expected = {"new box 359,383 560x360", "notify 反馈", "notify 提醒"};
    // The centre is 1279 / 2 = 639 and 799 / 2 = 399, so the box starts at 639 - 280 = 359 and 399
    // - 16 = 383. The order of the lines also shows that the signals were handled one after the
    // other.
    EXPECT_EQ(hubLog(), expected);
}

TEST_F(HubTest, TrayDoubleClickRunsTheChosenAction)
{
    startDiagnostics();
    DVDesktopWindow &h = makeHub();
    auto *features = dynamic_cast<RecordingFeatures *>(h.features());
    ASSERT_NE(features, nullptr);
    const struct {
        const char *action; // null: not set
        const char *call;
    } cases[] = {{nullptr, "settings"}, {"weather", "weather"}, {"news", "news"}, {"todo", "todo"},
                 {"cleanup", "clean"},  {"settings", "settings"}, {"unknown", "settings"}};
    // An unset and an unknown action both fall back to the settings, so a value that is not
    // recognised still does something on a double-click.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action ? c.action : "(unset)");
        if (c.action) {
            dataConfig()->setValue(QStringLiteral("general/tray-double-click"), QString::fromLatin1(c.action));
        } else {
            dataConfig()->remove(QStringLiteral("general/tray-double-click"));
        }
        // Cleared for each case, so that the size of 1 below proves that no other action ran along
        // with the chosen one.
        featureCalls().clear();
        emit features->emitter.trayActivated();
        EXPECT_EQ(featureCalls()[c.call], 1);
        EXPECT_EQ(featureCalls().size(), 1u);
    }
    flushDiagLog();
    const auto lines = screentest::diagTextsStartingWith(DiagCategory::Interaction, "[tray] double-click");
    // One line for each of the seven cases, in their order. The unset case is logged with the
    // action it fell back to, and index 4 is cleanup, whose recorded call is named clean.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "[tray] double-click action=settings");
    EXPECT_EQ(lines[4], "[tray] double-click action=cleanup");
}

} // namespace
