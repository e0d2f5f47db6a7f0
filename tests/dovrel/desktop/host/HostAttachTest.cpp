// The host window's attachment and rectangle on a fake desktop view.
#include "HostTestFixture.h"
#include "TestShots.h"
#include "dovrel/desktop/host/HostWallpaper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

namespace {

// Builds the host window against a fake desktop view and fake monitors, then compares its
// geometry, attachment, log text and quit count with what a test expects. A test first sets up the
// fakes or environment variables, then calls makeHost, and from there mostly drives the host by
// calling its check, tick or heal methods directly. The view, the monitors and the host belong to
// the fixture, so tests that build several hosts reset the host in between. Counters that building
// a host may already have moved are read once beforehand and compared by difference.
TEST_F(HostTest, HostCoversTheVirtualDesktopOneRowShort)
{
    // Expected rectangles start at 0,0 even when a monitor has negative coordinates. In the third
    // case x runs from -1280 to 1920, which is 3200 wide, and y from 0 to 200 + 1024 = 1224, less
    // one row gives 1223. A desktop only one pixel high keeps its single row.
    struct Case {
        const char *name;
        QVector<platform::MonitorInfo> monitors;
        bool detached;
        QRect expected;
    } cases[] = {
        {"one monitor", {testMonitor("A", QRect(0, 0, 1920, 1080), true)}, false, QRect(0, 0, 1920, 1079)},
        {"two side by side",
         {testMonitor("A", QRect(0, 0, 1920, 1080), true), testMonitor("B", QRect(1920, 0, 1920, 1080), false)},
         false,
         QRect(0, 0, 3840, 1079)},
        {"left of the primary",
         {testMonitor("A", QRect(0, 0, 1920, 1080), true), testMonitor("B", QRect(-1280, 200, 1280, 1024), false)},
         false,
         QRect(0, 0, 3200, 1223)},
        {"one pixel high", {testMonitor("A", QRect(0, 0, 800, 1), true)}, false, QRect(0, 0, 800, 1)},
        {"detached", {testMonitor("A", QRect(0, 0, 1920, 1080), true)}, true, QRect(0, 0, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        monitors.setMonitors(c.monitors, false);
        // With a shell of 0 there is no view to attach to, so the host stays detached and shrinks
        // to 1 by 1 instead of covering the monitors.
        view.shell = c.detached ? 0 : FakeDesktopView::kView;
        DVBackgroundWindow &bg = makeHost();
        EXPECT_EQ(bg.isAttached(), !c.detached);
        EXPECT_EQ(bg.geometry(), c.expected);
        // The host goes before the next pass swaps the monitors and the shell, so no case works
        // with a host built for the one before it.
        host.reset();
    }
}

// A wallpaper of one colour per monitor whose bottom row is drawn in yellow.
class BottomRowWallpaper : public IHostWallpaper {
public:
    bool playsVideo(const ScreenInfo &) override { return false; }
    void rebuild(const std::vector<ScreenInfo> &, bool) override {}
    void check(const std::vector<ScreenInfo> &) override {}
    void paint(QPainter &painter, const std::vector<ScreenInfo> &screens) override
    {
        for (const ScreenInfo &s : screens) {
            const QRect r = s.relMonitorRect;
            painter.fillRect(r, QColor(40, 90, 160));
            // QRect::bottom() is top + height - 1, so this is the last row inside the rectangle: y
            // = 399 for a monitor 400 high, just below a host that is 399 high.
            painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(250, 210, 40));
        }
    }
    void updateLayers(QWidget *, const std::vector<ScreenInfo> &) override {}
    QWidget *createGpuProbe(QWidget *) override { return nullptr; }
};

// The host leaves the screens' last row free; the view is handed the
// wallpaper's bottom row to show there, so no black line runs along it.
TEST_F(HostTest, TheRowBelowTheHostShowsTheWallpaper)
{
    BottomRowWallpaper wallpaper;
    setHostWallpaper(&wallpaper);
    // B is 100 rows shorter than A. The row at y = 399 therefore has wallpaper for x 0 to 639 and
    // no monitor at all for x 640 to 959.
    monitors.setMonitors({testMonitor("A", QRect(0, 0, 640, 400), true), testMonitor("B", QRect(640, 0, 320, 300), false)},
                         false);
    DVBackgroundWindow &bg = makeHost();
    ASSERT_EQ(bg.geometry(), QRect(0, 0, 960, 399));
    bg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bg, 60000));
    // Exposure alone does not prove that the row was handed over, so the test waits until the fake
    // has counted a call before it reads the image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.backgroundRowCalls > 0; }, 60000));
    const QImage row = view.backgroundRow;
    ASSERT_EQ(row.size(), QSize(960, 1));
    EXPECT_EQ(row.pixelColor(10, 0), QColor(250, 210, 40)) << "the primary's own bottom row";
    EXPECT_EQ(row.pixelColor(639, 0), QColor(250, 210, 40));
    EXPECT_EQ(row.pixelColor(700, 0), bg.palette().color(QPalette::Window)) << "below the shorter monitor";

    // What the screens show: the host with the row below it.
    QImage screen(960, 400, QImage::Format_RGB32);
    // Black marks what nothing covers: a pixel that neither the host nor the row paints stays
    // black and fails the check on y = 399.
    screen.fill(Qt::black);
    {
        QPainter p(&screen);
        p.drawImage(0, 0, bg.grab().toImage());
        p.drawImage(0, 399, row);
    }
    dvtest::saveTestShot(screen, QStringLiteral("host_bottom_row"));
    for (int x : {0, 320, 639}) {
        EXPECT_NE(screen.pixelColor(x, 399), QColor(Qt::black)) << x;
    }

    // Unchanged paints hand nothing over again.
    const int calls = view.backgroundRowCalls;
    // repaint() paints at once instead of posting an update, so the count can be compared on the
    // next line without running the event loop.
    bg.repaint();
    EXPECT_EQ(view.backgroundRowCalls, calls);
    // The wallpaper is a local object, so the host that paints with it goes first and the global
    // pointer is cleared before the object leaves its scope.
    host.reset();
    setHostWallpaper(nullptr);
}

TEST_F(HostTest, AccessDeniedTicksCountAcrossTheRunAndTheFifthQuits)
{
    // Five refusals are queued: makeHost uses up the first, which is not counted, and the four
    // ticks of the loop use the rest. That leaves the count at 4 and the queue empty, so the next
    // attach succeeds.
    view.attachResults = {platform::kAccessDenied, platform::kAccessDenied, platform::kAccessDenied,
                          platform::kAccessDenied, platform::kAccessDenied};
    DVBackgroundWindow &bg = makeHost();
    ASSERT_FALSE(bg.isAttached());
    for (int i = 0; i < 4; ++i) {
        bg.checkAttach();
    }
    EXPECT_EQ(DVBackgroundWindow::accessDeniedCount(), 4);
    EXPECT_EQ(quits, 0);

    bg.checkAttach(); // attaching works again
    ASSERT_TRUE(bg.isAttached());
    EXPECT_EQ(quits, 0);

    // The view dies and refuses the host: that tick ends detached but counts
    // nothing; the next refused tick is the fifth.
    view.dead.insert(FakeDesktopView::kView);
    view.attachResults = {platform::kAccessDenied, platform::kAccessDenied};
    bg.checkAttach();
    EXPECT_FALSE(bg.isAttached());
    EXPECT_EQ(quits, 0);
    // With the view alive again the refusal comes from the queue alone. It takes the count from 4
    // to 5, although an attach has succeeded in between.
    view.dead.clear();
    bg.checkAttach();
    EXPECT_EQ(DVBackgroundWindow::accessDeniedCount(), 5);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(hostLog().contains("checkAttach: SetParent access denied, tell user and quit"));
}

TEST_F(HostTest, OtherErrorsNeverQuit)
{
    // Eight failures cover makeHost and the seven ticks. That is more than the five that would
    // quit with access denied, so it shows that the kind of error decides and not the number of
    // failures.
    view.attachResults.assign(8, platform::kInvalidParameter);
    DVBackgroundWindow &bg = makeHost();
    for (int i = 0; i < 7; ++i) {
        bg.checkAttach();
    }
    EXPECT_FALSE(bg.isAttached());
    EXPECT_EQ(DVBackgroundWindow::accessDeniedCount(), 0);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(hostLog().contains("Reattach: SetParent failed err=87, keep hidden"));
}

TEST_F(HostTest, DeadNativeWindowIsRecreatedAndAttachedAgain)
{
    DVBackgroundWindow &bg = makeHost();
    bg.show();
    const platform::ViewHandle old = view.handleOf(&bg);
    ASSERT_NE(old, 0u);
    // Only the fake declares the handle dead; the old value is kept to prove that a different
    // native window has taken its place.
    view.dead.insert(old);

    bg.RequestReattach();
    // The request leaves its work to an event posted to the host. Sending the posted events runs
    // it here, without an event loop.
    QCoreApplication::sendPostedEvents(&bg);

    const platform::ViewHandle now = view.handleOf(&bg);
    EXPECT_NE(now, old);
    EXPECT_TRUE(view.isWindow(now));
    EXPECT_TRUE(bg.isAttached());
    EXPECT_TRUE(bg.isVisible());
    const QString log = hostLog();
    EXPECT_TRUE(log.contains("Reattach: destroy stale native window"));
    EXPECT_TRUE(log.contains(QStringLiteral("Reattach: recreated self=%1 isWindow=1").arg(now)));
    EXPECT_TRUE(log.contains("Reattach: done"));
    EXPECT_EQ(bg.geometry(), QRect(0, 0, 1920, 1079));
}

TEST_F(HostTest, BrokenStateIsHealedInOverlayModeOnly)
{
    {
        DVBackgroundWindow &cpu = makeHost();
        view.brokenState = true;
        cpu.HealAttachment();
        EXPECT_EQ(view.restyleCalls, 0) << "the CPU host is never restyled";
        host.reset();
    }
    env().setVar("DV_OVERLAY_CPU", "1");
    view.brokenState = false;
    // Overlay mode falls back to the plain CPU host when there is no compositor, so the probe has
    // to answer true while makeHost chooses the mode. After that it is no longer needed.
    setCompositorProbe([] { return true; });
    DVBackgroundWindow &bg = makeHost();
    setCompositorProbe(nullptr);
    ASSERT_TRUE(bg.mode().overlayCpu);
    // Building an overlay host may restyle it already, so restyles are counted from here and not
    // from zero.
    const int atStart = view.restyleCalls;
    bg.HealAttachment();
    EXPECT_EQ(view.restyleCalls, atStart) << "a sound state is left alone";
    view.brokenState = true;
    // The tick heals too, without a direct call to HealAttachment, and a single restyle is enough
    // to end the broken state.
    bg.OnTick();
    EXPECT_EQ(view.restyleCalls, atStart + 1);
    EXPECT_FALSE(view.brokenState);
    EXPECT_TRUE(hostLog().contains("heal: state broken parent=0x1"));
    EXPECT_TRUE(bg.testAttribute(Qt::WA_TranslucentBackground));
}

TEST_F(HostTest, SettingsPageWords)
{
    // An empty value gives -1, and wallpaper gives 4 only in this exact spelling. Other text is
    // taken as a number: 7 comes back unchanged, while abc and Wallpaper are no numbers and give
    // 0.
    struct Case {
        const char *value;
        int page;
    } cases[] = {{"", -1}, {"wallpaper", 4}, {"2", 2}, {"abc", 0}, {"Wallpaper", 0}, {"7", 7}};
    for (const Case &c : cases) {
        EXPECT_EQ(DVBackgroundWindow::openSettingsPageFor(c.value), c.page) << c.value;
    }
}

TEST_F(HostTest, BurstOfScreenSignalsGivesOneUpdate)
{
    DVBackgroundWindow &bg = makeHost();
    const int before = hubCalls().screensChanged;
    QElapsedTimer clock; // restarted before each signal: never shorter than the host's own wait
    for (int i = 0; i < 5; ++i) {
        clock.start();
        bg.OnScreenChanged();
        QTest::qWait(10); // a burst: well inside the host's wait, even on a busy machine
    }
    // Each signal freezes the hub at once, five for five; only the update itself waits for the
    // burst to end.
    EXPECT_EQ(hubCalls().freeze, 5);
    EXPECT_EQ(hubCalls().screensChanged, before) << "nothing before the burst settled";
    // The monitors change after the last signal, so the final geometry shows that they are read
    // when the wait is over: 1920 + 1280 = 3200 wide and 1080 - 1 = 1079 high.
    monitors.setMonitors({testMonitor("A", QRect(0, 0, 1920, 1080), true),
                          testMonitor("B", QRect(1920, 0, 1280, 1024), false)},
                         false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hubCalls().screensChanged != before; }, 60000));
    EXPECT_GE(clock.elapsed(), 400) << "400 ms after the last signal";
    // This is longer than the 400 ms wait, so a second update left over from the burst would be
    // counted by now.
    QTest::qWait(600);
    EXPECT_EQ(hubCalls().screensChanged, before + 1);
    EXPECT_EQ(bg.geometry(), QRect(0, 0, 3200, 1079));
    EXPECT_EQ(bg.screens().size(), 2u);
}

TEST_F(HostTest, GeometryWatchdogFollowsTheMonitors)
{
    DVBackgroundWindow &bg = makeHost();
    monitors.setMonitors({testMonitor("A", QRect(0, 0, 2560, 1440), true)}, false);
    // No screen signal is sent here; the check has to notice the changed monitors by itself.
    bg.CheckGeometry();
    EXPECT_EQ(bg.geometry(), QRect(0, 0, 2560, 1439));
}

TEST_F(HostTest, TickLowersTheHostAndWarnsWhenTheDesktopIsOnTop)
{
    DVBackgroundWindow &bg = makeHost();
    bg.show();
    const int lowered = view.lowerCalls;
    bg.OnTick();
    EXPECT_GT(view.lowerCalls, lowered);
    // The fake reports the host at index 2 of 3.
    EXPECT_TRUE(hostLog().contains("warn: desktop on top z(total=3 progman=2 tray=-1 firstApp=0/App)"));
    EXPECT_TRUE(hostLog().contains("timer: first 2s tick"));
}

TEST_F(HostTest, InstanceIsNeverBuiltTwice)
{
    DVBackgroundWindow *first = DVBackgroundWindow::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DVBackgroundWindow::instance(), first);
    // Once the host is deleted, instance() answers null instead of building another, so callers
    // have to expect null during shutdown.
    delete first;
    EXPECT_EQ(DVBackgroundWindow::existing(), nullptr);
    EXPECT_EQ(DVBackgroundWindow::instance(), nullptr);
}

TEST_F(HostTest, HubTakesTheHostGeometryAfterEveryApply)
{
    DVBackgroundWindow &bg = makeHost();
    const int applied = hubCalls().applyHostGeometry;
    bg.ApplyGeometry();
    EXPECT_EQ(hubCalls().applyHostGeometry, applied + 1);
    ASSERT_NE(bg.hub(), nullptr);
    EXPECT_EQ(bg.hub()->widget()->parentWidget(), &bg);
}

} // namespace
