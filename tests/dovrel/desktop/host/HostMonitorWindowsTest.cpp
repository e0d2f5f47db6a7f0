// Per-monitor GL mode: one wallpaper window per monitor under the host, and
// the screen lock pausing the video.
#include "HostTestFixture.h"
#include "TestShots.h"

#include "dovrel/desktop/host/HostMode.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "platform/gui/desktop/SessionState.h"

#include <QMouseEvent>
#include <QTest>

#include <map>

namespace {

bool monitorWindowsCompositor = true;

bool monitorWindowsCompositorProbe()
{
    return monitorWindowsCompositor;
}

// An engine with one solid picture per monitor that records which layer
// each canvas was given.
class MonitorLayerRecorder : public IHostWallpaper {
public:
    bool playsVideo(const ScreenInfo &) override { return false; }
    void rebuild(const std::vector<ScreenInfo> &, bool) override {}
    void check(const std::vector<ScreenInfo> &) override {}
    void paint(QPainter &, const std::vector<ScreenInfo> &) override {}
    void updateLayers(QWidget *, const std::vector<ScreenInfo> &) override { ++singleCanvasUpdates; }
    QWidget *createGpuProbe(QWidget *) override { return nullptr; }
    // Device ids ending in B give blue and the others give red, so a single grabbed pixel tells
    // which monitor's picture a window shows.
    QImage monitorImage(const QString &deviceId) const override
    {
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(deviceId.endsWith(QLatin1Char('B')) ? Qt::blue : Qt::red);
        return image;
    }
    bool pausesWhenCovered() const override { return false; }
    // Records the pairing and then passes the call on to the base class, so the canvas still gets
    // its normal treatment and can be grabbed. A later call for the same canvas overwrites the
    // earlier entry.
    void updateMonitorLayer(QWidget *canvas, const ScreenInfo &screen) override
    {
        layerOf[canvas->objectName()] = screen.deviceId;
        IHostWallpaper::updateMonitorLayer(canvas, screen);
    }

    // Stays at zero while each monitor has its own window and rises once the single canvas is in
    // use, which tells the two drawing paths apart.
    int singleCanvasUpdates = 0;
    std::map<QString, QString> layerOf; // canvas name -> device id of its last layer
};

// Counts the presses that reach it.
class MonitorWindowsPressTarget : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    // In the target's own coordinates, not those of the desktop or of the window that was pressed.
    QPoint lastPos;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        ++presses;
        lastPos = e->pos();
    }
};

class HostMonitorWindowsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        setHostWallpaper(&wallpaper);
        setCompositorProbe(&monitorWindowsCompositorProbe);
        setGlProbe([] { return GlProbeResult{true, false, 4, 5}; });
        // The flag outlives a test, so it is set again here in case an earlier test in the same
        // process turned it off.
        monitorWindowsCompositor = true;
        env().setVar("DV_GL_WALLPAPER", "1");
        env().setVar("DV_GL_HOST_MODE", "1");
        // The sizes differ on purpose of the checks: swapped or shared geometry would show up,
        // since A is 320x200 at the origin and B is 240x180 starting at x=320.
        monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, 320, 200), true),
                              testMonitor(QStringLiteral("B"), QRect(320, 0, 240, 180), false)},
                             false);
    }
    void TearDown() override
    {
        // The host goes first, while the wallpaper and probes it was set up with are still
        // installed. The forced lock state and the probes are not members of the fixture, so they
        // have to be put back by hand for the next test.
        host.reset();
        platform::SessionState::setLockedForTest(-1);
        setGlProbe(nullptr);
        setCompositorProbe(nullptr);
        setHostWallpaper(nullptr);
        HostTest::TearDown();
    }

    MonitorLayerRecorder wallpaper;
};

TEST_F(HostMonitorWindowsTest, OneWindowPerMonitorWithItsOwnLayer)
{
    DVBackgroundWindow &bg = makeHost();
    ASSERT_TRUE(bg.isAttached());
    ASSERT_FALSE(bg.mode().singleHost);
    // These counts are asserted, not just expected, because the loop below indexes both lists.
    ASSERT_EQ(bg.wallpaperHosts().size(), 2u);
    ASSERT_EQ(bg.wallpaperCanvases().size(), 2u);
    const QRect expected[] = {QRect(0, 0, 320, 200), QRect(320, 0, 240, 180)};
    for (std::size_t i = 0; i < 2; ++i) {
        QWidget *window = bg.wallpaperHosts()[i].data();
        QWidget *canvas = bg.wallpaperCanvases()[i].data();
        ASSERT_TRUE(window && canvas);
        EXPECT_TRUE(window->isWindow());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->geometry(), expected[i]);
        EXPECT_EQ(canvas->parentWidget(), window);
        // The canvas is placed relative to its window, so B's canvas starts at (0, 0) although its
        // window starts at x=320.
        EXPECT_EQ(canvas->geometry(), QRect(QPoint(0, 0), expected[i].size()));
        // A canvas that never received a layer reads as an empty string from the map, so it fails
        // the comparison and does not crash.
        EXPECT_EQ(wallpaper.layerOf[canvas->objectName()], bg.screens()[i].deviceId) << i;
    }
    EXPECT_EQ(wallpaper.singleCanvasUpdates, 0) << "no single canvas inside the transparent host";
    // The trailing space keeps this from also matching an index such as 10.
    EXPECT_TRUE(hostLog().contains("glhost: i=1 ")) << qPrintable(hostLog());
    EXPECT_TRUE(hostLog().contains("rect=320,0 240x180"));
    EXPECT_TRUE(hostLog().contains("glgeom: overlay="));

    // Each window shows its own monitor's picture.
    const QImage second = bg.wallpaperHosts()[1]->grab().toImage();
    dvtest::saveTestShot(second, QStringLiteral("host-monitor-window-b"));
    // (120, 90) is the centre of B's 240x180 window.
    EXPECT_EQ(QColor(second.pixel(120, 90)), QColor(Qt::blue));
    EXPECT_EQ(QColor(bg.wallpaperHosts()[0]->grab().toImage().pixel(10, 10)), QColor(Qt::red));
}

TEST_F(HostMonitorWindowsTest, WindowsFollowTheMonitorsAndDieWithTheHost)
{
    DVBackgroundWindow &bg = makeHost();
    ASSERT_EQ(bg.wallpaperHosts().size(), 2u);
    // QPointer turns null when its widget is deleted, which lets the test see both that a window
    // was kept and that it was destroyed.
    const QPointer<QWidget> first = bg.wallpaperHosts()[0];
    const QPointer<QWidget> second = bg.wallpaperHosts()[1];

    // Same count, B moved: the windows stay and move along.
    monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, 320, 200), true),
                          testMonitor(QStringLiteral("B"), QRect(0, 200, 200, 100), false)},
                         false);
    bg.ApplyGeometry();
    ASSERT_EQ(bg.wallpaperHosts().size(), 2u);
    // The same pointer as before proves that the window was moved and resized, not replaced.
    EXPECT_EQ(bg.wallpaperHosts()[1].data(), second.data());
    EXPECT_EQ(second->geometry(), QRect(0, 200, 200, 100));

    // A monitor went: the windows are built anew, one per monitor.
    monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, 320, 200), true)}, false);
    bg.ApplyGeometry();
    // A's window is replaced too, although A itself did not change: a different count rebuilds the
    // whole set.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    ASSERT_EQ(bg.wallpaperHosts().size(), 1u);
    const QPointer<QWidget> only = bg.wallpaperHosts()[0];
    EXPECT_EQ(only->geometry(), QRect(0, 0, 320, 200));

    host.reset();
    EXPECT_TRUE(only.isNull()) << "the monitors' windows are not left behind";
}

TEST_F(HostMonitorWindowsTest, WithoutACompositorTheSingleCanvasDraws)
{
    // Set before makeHost. The environment still asks for per-monitor windows, so the missing
    // compositor alone forces the fallback.
    monitorWindowsCompositor = false;
    DVBackgroundWindow &bg = makeHost();
    EXPECT_TRUE(bg.mode().singleHost);
    EXPECT_TRUE(bg.wallpaperHosts().empty());
    EXPECT_GT(wallpaper.singleCanvasUpdates, 0);
}

TEST_F(HostMonitorWindowsTest, APressOnAMonitorWindowReachesTheItemAbove)
{
    DVBackgroundWindow &bg = makeHost();
    ASSERT_EQ(bg.wallpaperCanvases().size(), 2u);
    QWidget *hub = bg.hub()->widget();
    hub->setGeometry(bg.rect()); // the counting hub does not size itself
    hub->show();
    // The hub owns the item as its Qt parent, so the test does not delete it.
    auto *item = new MonitorWindowsPressTarget(hub);
    item->setGeometry(400, 40, 50, 50); // on monitor B
    item->show();
    QWidget *canvasB = bg.wallpaperCanvases()[1].data();
    // (90, 50) on B's canvas is (410, 50) on the desktop.
    QTest::mousePress(canvasB, Qt::LeftButton, Qt::NoModifier, QPoint(90, 50));
    EXPECT_EQ(item->presses, 1);
    // The hub starts at the desktop origin, so the press at (410, 50) less the item's corner at
    // (400, 40) leaves (10, 10).
    EXPECT_EQ(item->lastPos, QPoint(10, 10));
}

TEST_F(HostMonitorWindowsTest, ALockedSessionPausesTheVideo)
{
    // Clears the per-monitor request made in SetUp; makeHost must come after this.
    env().setVar("DV_GL_HOST_MODE", "");
    DVBackgroundWindow &bg = makeHost();
    bg.show();
    ASSERT_TRUE(bg.isAttached());
    platform::SessionState::setLockedForTest(1);
    // Called directly so that the new lock state is applied at once. The interval is matched as
    // any number because only the pause flag and the reason matter here.
    bg.UpdateVideoPacing();
    EXPECT_TRUE(hostLog().contains(QRegularExpression("pause: paused=1 interval=\\d+ms reason=locked")));
    platform::SessionState::setLockedForTest(0);
    bg.UpdateVideoPacing();
    EXPECT_TRUE(hostLog().contains(QRegularExpression("pause: paused=0 interval=\\d+ms reason=running")));
}

TEST_F(HostMonitorWindowsTest, WithoutASystemBusTheSessionIsNotLocked)
{
    // No bus at this address: the answer stays "not locked", read after read.
    env().setVar("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/dovrel-test-bus");
    // The wait runs the event loop between reads, so an answer that arrives late would also be
    // noticed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(platform::SessionState::locked());
        QTest::qWait(10);
    }
}

} // namespace
