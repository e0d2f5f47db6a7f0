/*
 * Drives the DPI manager against a fake monitor list and a fake clock, and checks the size,
 * position and log lines it gives real Qt widgets. Most tests install the manager, register
 * windows, move them or change the monitors, and then run a pass with
 * ensureRegisteredWindowsOnScreen(). A screen change starts a quiet period, so such tests call
 * holdOffOver() before the pass. Other tests call the placement, override, tree scaling and dialog
 * functions directly. The clock, the diagnostic hooks and the manager are process-wide, so the
 * fixture sets them up and takes them down around each test.
 */
#include "dovrel/core/screens/DpiManager.h"

#include "FakeScreens.h"
#include "dovrel/core/diag/DiagLog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

using screentest::diagTexts;
using screentest::diagTextsStartingWith;
using screentest::monitor;
using screentest::primary96;
using screentest::right144;

namespace {

// Time as the manager sees it. It only moves when holdOffOver() adds to it, and it is not set back
// between tests, so tests may rely on differences but not on its absolute value.
qint64 g_now = 1000000;
qint64 dpiFakeNow()
{
    return g_now;
}

class DpiManagerTest : public screentest::FakeScreensTest {
protected:
    // The screens, the clock and the log are in place before a test can call install(), because
    // installing already reads the environment and may write the first log line.
    void SetUp() override
    {
        FakeScreensTest::SetUp();
        setScreens({primary96(), right144()});
        setDpiClock(&dpiFakeNow);
        initDiagnostics(QString::fromStdString(env().root() + "/Dovrel"));
    }
    // The hooks set by tests capture locals of the test body by reference, so they are replaced
    // with empty ones here. The base fixture goes last because the log lives under its temporary
    // root.
    void TearDown() override
    {
        uninstallDpiManager();
        setDpiDiagHooks({});
        setDpiClock(nullptr);
        shutdownDiagnostics();
        FakeScreensTest::TearDown();
    }
    // The switch is written before installDpiManager() runs. It is explicitly unset in the other
    // case, so a value from the surrounding environment cannot turn the diagnostic lines on.
    void install(bool diag = false)
    {
        if (diag) {
            env().setVar("DOVREL_DPI_DIAG", "1");
        } else {
            env().unsetVar("DOVREL_DPI_DIAG");
        }
        installDpiManager();
    }
    // The screens have been quiet long enough: the next pass runs.
    static void holdOffOver() { g_now += 1500; }

    // A frameless top-level window at `geo`, shown.
    static std::unique_ptr<QWidget> window(const QRect &geo, bool show = true)
    {
        // Without a frame, pos() and geometry() agree, so the tests can compare exact pixels
        // whatever the window decorations of the platform are.
        auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        w->setGeometry(geo);
        if (show) {
            w->show();
        }
        return w;
    }
};

// The first pass falls in the quiet period and must change nothing, the second rescales, and
// further passes must find nothing left to do. The logical width stays 400 throughout, which is
// what keeps repeated passes from growing the window again.
TEST_F(DpiManagerTest, WindowMovedToAnotherScaleIsRescaledOnce)
{
    install();
    auto w = window(QRect(100, 100, 400, 300));
    int calls = 0;
    double got = 0;
    registerDpiWindow(w.get(), [&](double s) {
        ++calls;
        got = s;
    });
    EXPECT_EQ(w->property("dvdpi_scale").toDouble(), 1.0);
    EXPECT_EQ(w->property("dvdpi_logw").toInt(), 400);

    w->setGeometry(2200, 100, 400, 300); // onto the 144 DPI monitor
    scheduleEnsureWindowsOnScreen();
    ensureRegisteredWindowsOnScreen(); // screens not quiet yet
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(w->size(), QSize(400, 300));

    holdOffOver();
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, 1.5);
    // The old rectangle spans x 2200 to 2599 and y 100 to 399, so its integer centre is (2399,
    // 249). Half of 600 x 450 taken off gives 2399 - 300 = 2099 and 249 - 225 = 24.
    EXPECT_EQ(w->geometry(), QRect(2099, 24, 600, 450)); // logical size x 1.5 around the old centre
    EXPECT_EQ(w->property("dvdpi_scale").toDouble(), 1.5);
    EXPECT_EQ(w->property("dvdpi_logw").toInt(), 400);

    ensureRegisteredWindowsOnScreen();
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w->size(), QSize(600, 450));
}

TEST_F(DpiManagerTest, MonitorChangeSignalDrivesThePassOnTheTimer)
{
    install();
    auto w = window(QRect(100, 100, 400, 300));
    int calls = 0;
    registerDpiWindow(w.get(), [&](double) { ++calls; });
    // The primary monitor turns into a 144 DPI one.
    auto hi = primary96();
    hi.dpiX = hi.dpiY = 144;
    // The window itself does not move; only the DPI under it changes. The test makes no call to
    // schedule or run a pass, so the rescale has to come from the change of monitors.
    source.setMonitors({hi, right144()}, true);
    holdOffOver();
    // The fake clock only satisfies the quiet period. The timer runs in real time and needs the
    // event loop, hence the generous limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 60000));
    EXPECT_EQ(w->size(), QSize(600, 450));
}

// The size to scale comes from the recorded logical size, unless the scaled width would be too
// small to trust it. The big window gives 500 x 1.5 = 750 and 300 x 1.5 = 450; the small one falls
// back to its current 40 x 100, which gives 60 x 150.
TEST_F(DpiManagerTest, UserResizeAtOneScaleCarriesOverAndSmallWindowsScaleTheirCurrentSize)
{
    install();
    auto big = window(QRect(100, 100, 400, 300));
    auto small = window(QRect(600, 100, 30, 100));
    registerDpiWindow(big.get());
    registerDpiWindow(small.get());

    big->resize(500, 300);
    ensureRegisteredWindowsOnScreen(); // same scale: only re-records the logical size
    EXPECT_EQ(big->property("dvdpi_logw").toInt(), 500);
    EXPECT_EQ(big->size(), QSize(500, 300));

    small->resize(40, 100); // logical width stays 30 until the next pass
    big->move(2000, 100);
    small->move(2800, 100);
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(big->size(), QSize(750, 450));
    EXPECT_EQ(small->size(), QSize(60, 150)); // 30 x 1.5 < 50: current size x 1.5
}

// Window a has no callback, so its minimum is multiplied by 1.5: 200 becomes 300, and 101 gives
// 151.5, rounded up to 152. Window b's callback sets its own minimum, which must survive instead
// of being replaced by 300 x 150.
TEST_F(DpiManagerTest, MinimumSizeIsScaledUnlessTheCallbackSetsOne)
{
    install();
    auto a = window(QRect(100, 100, 400, 300));
    auto b = window(QRect(600, 100, 400, 300));
    a->setMinimumSize(200, 101);
    b->setMinimumSize(200, 100);
    registerDpiWindow(a.get());
    registerDpiWindow(b.get(), [&](double) { b->setMinimumSize(10, 10); });
    a->move(2000, 100);
    b->move(2500, 100);
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(a->minimumSize(), QSize(300, 152));
    EXPECT_EQ(b->minimumSize(), QSize(10, 10));
}

TEST_F(DpiManagerTest, HeldMouseButtonKeepsThePassFromRunning)
{
    install();
    auto w = window(QRect(100, 100, 400, 300));
    int calls = 0;
    registerDpiWindow(w.get(), [&](double) { ++calls; });
    w->move(2000, 100);
    QWindow *handle = w->windowHandle();
    ASSERT_NE(handle, nullptr);
    // The press goes to the QWindow rather than the widget, because the application-wide button
    // state has to change. The assertion after it makes sure that it did.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::LeftButton);
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(calls, 0);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The skipped pass must not use up the scale change: the same move is picked up as soon as the
    // button is free.
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(calls, 1);
}

// A window is accepted only while the manager is installed, and only once: a second registration
// keeps the first callback. Null is ignored, and a destroyed window leaves the list by itself.
TEST_F(DpiManagerTest, RegistrationRules)
{
    auto w = window(QRect(100, 100, 400, 300));
    registerDpiWindow(w.get()); // before installation: refused
    EXPECT_TRUE(dpiWindowList().isEmpty());

    install();
    int first = 0;
    int second = 0;
    registerDpiWindow(w.get(), [&](double) { ++first; });
    registerDpiWindow(w.get(), [&](double) { ++second; });
    registerDpiWindow(nullptr);
    EXPECT_EQ(dpiWindowList(), QList<QWidget *>{w.get()});
    w->move(2000, 100);
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    w.reset();
    EXPECT_TRUE(dpiWindowList().isEmpty());
    ensureRegisteredWindowsOnScreen(); // no dangling entry
}

// A window that states the height of its own title bar through DpiTitleBand, in place of the
// default band of 36 px at scale 1.0.
class BoxLike : public QWidget, public DpiTitleBand {
public:
    BoxLike()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
    }
    int dpiTitleBandHeight() const override { return 80; }
};

// The band is the top strip that must stay reachable: 36 px at 96 DPI, 54 px at 144 DPI. Moving up
// to the lower edge gives y = 1040 - 36 = 1004 or 720 - 54 = 666. The size of the window must not
// change in any row.
TEST_F(DpiManagerTest, EnsureWindowOnScreenKeepsTheTitleBandVisible)
{
    // Work areas: (0,0) 1920 x 1040 at 96 DPI and (1920,0) 1280 x 720 at 144 DPI.
    const struct {
        const char *what;
        QRect geo;
        // Cascading applies to windows whose band is off every screen. The row with 47 px in sight
        // allows it too, yet that window is only pushed in to x = 0.
        bool cascade;
        // Each step adds 28 px to a start of 40 px from the corner of the area, so index 2 gives
        // 40 + 56 = 96. The steps wrap: index 10 lands where index 2 does. With index 7 the 1200 x
        // 700 window would stick out, so it is pushed back to 1280 - 1200 = 80 and 720 - 700 = 20.
        int index;
        QPoint to;
    } table[] = {
        {"band 10 px below every screen", QRect(100, 1050, 300, 200), false, 0, QPoint(100, 1004)},
        {"band shows 50 x 20", QRect(-250, 1020, 300, 200), false, 0, QPoint(-250, 1020)},
        {"band shows 47 px of width", QRect(-253, 500, 300, 200), true, 0, QPoint(0, 500)},
        {"off every screen, cascade", QRect(5000, 5000, 300, 200), true, 2, QPoint(1920 + 96, 96)},
        {"off every screen, cascade 10", QRect(5000, 5000, 300, 200), true, 10, QPoint(1920 + 96, 96)},
        {"off every screen, cascade, pushed back", QRect(5000, 5000, 1200, 700), true, 7,
         QPoint(1920 + 80, 20)},
        {"off every screen, no cascade (54 px band)", QRect(5000, 5000, 300, 200), false, 0, QPoint(2900, 666)},
        {"54 px band at scale 1.5", QRect(2000, 710, 300, 200), false, 0, QPoint(2000, 666)},
        {"band wider than the area", QRect(-100, 1100, 2500, 200), false, 0, QPoint(0, 1004)},
    };
    for (const auto &row : table) {
        // Left hidden, so that no window system gets to adjust the far-off start position before
        // the call.
        auto w = window(row.geo, false);
        ensureWindowOnScreen(w.get(), row.cascade, row.index);
        EXPECT_EQ(w->geometry().topLeft(), row.to) << row.what;
        EXPECT_EQ(w->size(), row.geo.size()) << row.what;
    }

    BoxLike box;
    box.setGeometry(100, 1030, 300, 200);
    ensureWindowOnScreen(&box, false, 0);
    EXPECT_EQ(box.pos(), QPoint(100, 960)); // its 80 px title bar is the band

    auto guarded = window(QRect(5000, 5000, 300, 200), false);
    // A window carrying this property is left where it is, even when it is off every screen.
    guarded->setProperty("dvdpi_ensure_guard", true);
    ensureWindowOnScreen(guarded.get(), true, 0);
    EXPECT_EQ(guarded->pos(), QPoint(5000, 5000));
    ensureWindowOnScreen(nullptr, true, 0);
}

// With a monitor to the left of the primary one, child coordinates start at the left edge of the
// virtual desktop, here x = -1000. The correction is worked out in global coordinates and
// converted back, so x stays 1100 while y becomes 1040 - 36 = 1004.
TEST_F(DpiManagerTest, EnsureWindowOnScreenTakesChildGeometryAsVirtual)
{
    const auto left = monitor(QStringLiteral("A"), QRect(-1000, 0, 1000, 800), QRect(-1000, 0, 1000, 800), 96,
                              false);
    setScreens({primary96(), left});
    QWidget layer;
    layer.resize(2920, 1080);
    QWidget child(&layer);
    child.setGeometry(1100, 1050, 300, 200); // global (100, 1050): 10 px below the work area
    ensureWindowOnScreen(&child, false, 0);
    EXPECT_EQ(child.pos(), QPoint(1100, 1004));
}

// The cascade index is the position in the pass, not a count of moved windows: the first window
// stays put but still takes index 0, so the next two get offsets of 28 and 56.
TEST_F(DpiManagerTest, UnpluggedMonitorCascadesItsWindowsInPassOrder)
{
    install();
    auto stay = window(QRect(100, 100, 300, 200));
    auto a = window(QRect(2000, 100, 300, 200));
    auto b = window(QRect(2400, 100, 300, 200));
    registerDpiWindow(stay.get());
    registerDpiWindow(a.get());
    registerDpiWindow(b.get());
    source.setMonitors({primary96()}, true); // unplugged
    holdOffOver();
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(stay->pos(), QPoint(100, 100));
    EXPECT_EQ(a->pos(), QPoint(40 + 28, 40 + 28)); // second in the pass
    EXPECT_EQ(b->pos(), QPoint(40 + 56, 40 + 56));
    // Registered at scale 1.5, its 300 x 200 stands for a logical 200 x 133, and that is the size
    // it gets on the 96 DPI monitor.
    EXPECT_EQ(a->size(), QSize(200, 133)); // back to scale 1.0

    // Plugged back: nothing is off screen, nothing moves.
    source.setMonitors({primary96(), right144()}, true);
    holdOffOver();
    ensureRegisteredWindowsOnScreen();
    EXPECT_EQ(a->pos(), QPoint(68, 68));
}

// A result of 0.0 means that there is no override. Surrounding blanks are accepted; zero,
// negative, infinite and non-numeric text is not. The value is cached on first use, so each row
// has to clear the cache before reading.
TEST_F(DpiManagerTest, DiagScaleOverrideParsesOnce)
{
    const struct {
        const char *value;
        double scale;
    } table[] = {{"1.5", 1.5}, {" 2 ", 2.0}, {"0", 0.0}, {"-1.5", 0.0}, {"abc", 0.0}, {"", 0.0}, {"inf", 0.0}};
    for (const auto &row : table) {
        env().setVar("DOVREL_DIAG_SCALE", row.value);
        uninstallDpiManager(); // forgets the cached value
        EXPECT_EQ(diagScaleOverride(), row.scale) << row.value;
    }
    env().setVar("DOVREL_DIAG_SCALE", "1.5");
    uninstallDpiManager();
    EXPECT_EQ(diagScaleOverride(), 1.5);
    env().setVar("DOVREL_DIAG_SCALE", "2");
    EXPECT_EQ(diagScaleOverride(), 1.5); // read once
}

// The second corner is QRect's inclusive one: 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69. That is
// also why an empty default rectangle shows -1,-1.
TEST_F(DpiManagerTest, FormatRectDiag)
{
    EXPECT_EQ(formatRectDiag(QRect(10, 20, 100, 50)), QStringLiteral("(10,20)-(109,69) 100x50"));
    EXPECT_EQ(formatRectDiag(QRect()), QStringLiteral("(0,0)-(-1,-1) 0x0"));
}

TEST_F(DpiManagerTest, DpiLinesOnlyWithTheSwitch)
{
    install(false);
    auto w = window(QRect(100, 100, 400, 300));
    registerDpiWindow(w.get());
    EXPECT_TRUE(diagTexts(DiagCategory::Dpi).empty());
    // Uninstalling also forgets the registered windows; the same widget can then be registered
    // again below and gets its REGISTER line.
    uninstallDpiManager();

    int hotkeys = 0;
    DpiDiagHooks hooks;
    hooks.startTestHotkeys = [&] { ++hotkeys; };
    // Set before install(true), because the hotkeys hook is called during installation.
    setDpiDiagHooks(hooks);
    install(true);
    EXPECT_TRUE(dpiDiagEnabled());
    EXPECT_EQ(hotkeys, 1);
    registerDpiWindow(w.get());
    w->move(2000, 100);
    ensureRegisteredWindowsOnScreen();
    const auto lines = diagTexts(DiagCategory::Dpi);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("=== dpi_events diag === qt=", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "REGISTER QWidget geo=(100,100)-(499,399) 400x300 scale=1.00");
    // The new left edge is the old centre 2199 - 300 = 1899, and the inclusive right edge is 1899
    // + 600 - 1 = 2498. One line for the one change is expected.
    EXPECT_EQ(diagTextsStartingWith(DiagCategory::Dpi, "DPI-CHANGE QWidget geoms (2000,100)-(2399,399) 400x300 -> "
                                                       "(1899,24)-(2498,473) 600x450 scale 1.00 -> 1.50")
                  .size(),
              1u);
}

// The hook serves as a probe for the walk. Three calls that together contain all three widgets
// mean that none was visited twice. A scale of 1.0 within tolerance, a scale of 0 and a null root
// must not reach the hook at all.
TEST_F(DpiManagerTest, ScaleWidgetTreeVisitsEveryWidgetOnce)
{
    QList<QWidget *> seen;
    DpiDiagHooks hooks;
    hooks.scaleLayoutMetrics = [&](double scale, QWidget *w) {
        EXPECT_EQ(scale, 1.5);
        seen << w;
    };
    setDpiDiagHooks(hooks);
    QWidget top;
    auto *mid = new QWidget(&top);
    auto *leaf = new QWidget(mid);
    scaleWidgetTree(&top, 1.0 + 1e-13); // 1.0 within tolerance
    scaleWidgetTree(&top, 0);
    scaleWidgetTree(nullptr, 1.5);
    EXPECT_TRUE(seen.isEmpty());
    scaleWidgetTree(&top, 1.5);
    EXPECT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen.contains(&top) && seen.contains(mid) && seen.contains(leaf));
}

TEST_F(DpiManagerTest, DialogTestRunsLaterUnlessTheDialogIsGone)
{
    QStringList dumped;
    DpiDiagHooks hooks;
    hooks.dumpTestDialog = [&](const std::shared_ptr<DpiTestDialog> &r) { dumped << r->name; };
    setDpiDiagHooks(hooks);
    auto kept = std::make_unique<QDialog>();
    auto gone = std::make_unique<QDialog>();
    runDialogTestLater(20, kept.get(), std::make_shared<DpiTestDialog>(DpiTestDialog{kept.get(), "msgbox"}));
    runDialogTestLater(20, gone.get(), std::make_shared<DpiTestDialog>(DpiTestDialog{gone.get(), "input"}));
    // Destroyed before its 20 ms are over, so its delayed run must notice that and not touch the
    // pointer still held in the record.
    gone.reset();
    EXPECT_TRUE(dumped.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dumped.isEmpty(); }, 60000));
    // Extra time for a wrong second dump to show up; without it the test could pass before the
    // other timer had fired.
    QTest::qWait(50);
    EXPECT_EQ(dumped, QStringList{"msgbox"});
}

} // namespace
