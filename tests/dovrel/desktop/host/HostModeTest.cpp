// The host's display mode: switches, video wallpapers and the OpenGL probe.
#include "HostTestFixture.h"

#include "dovrel/desktop/host/HostMode.h"
#include "dovrel/desktop/host/HostWallpaper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <string>

namespace {

// Checks how chooseHostMode turns environment variables, video wallpapers and the answers of two
// probes into the flags glMode, singleHost and overlayCpu, and how a built host reflects them in
// its attributes and its surface. The fake probes answer from the globals below and count their
// calls there. The fixture installs them and resets the globals before each test, so a test
// changes a global or a variable first and then calls chooseHostMode or makeHost.
GlProbeResult g_probeAnswer;
int g_probeCalls = 0;

bool g_compositor = true;

bool fakeCompositorProbe()
{
    return g_compositor;
}

GlProbeResult fakeProbe()
{
    ++g_probeCalls;
    return g_probeAnswer;
}

// A wallpaper engine where the monitor "V" plays a video.
class VideoOnV : public IHostWallpaper {
public:
    bool playsVideo(const ScreenInfo &screen) override { return screen.deviceName == QLatin1String("V"); }
    void rebuild(const std::vector<ScreenInfo> &, bool) override {}
    void check(const std::vector<ScreenInfo> &) override {}
    void paint(QPainter &, const std::vector<ScreenInfo> &) override {}
    void updateLayers(QWidget *, const std::vector<ScreenInfo> &) override {}
    QWidget *createGpuProbe(QWidget *) override { return nullptr; }
};

class HostModeTest : public HostTest {
protected:
    // The globals outlive a test when several run in one process, so each starts again with a
    // compositor, a call count of zero and a desktop OpenGL 4.5 answer. The base fixture is set up
    // first and torn down last, which keeps the probes inside its lifetime.
    void SetUp() override
    {
        HostTest::SetUp();
        setGlProbe(&fakeProbe);
        setCompositorProbe(&fakeCompositorProbe);
        g_compositor = true;
        g_probeCalls = 0;
        g_probeAnswer = GlProbeResult{true, false, 4, 5};
    }
    void TearDown() override
    {
        setGlProbe(nullptr);
        setCompositorProbe(nullptr);
        HostTest::TearDown();
    }
    std::vector<ScreenInfo> screensNamed(const QString &name)
    {
        ScreenInfo s;
        s.deviceName = name;
        return {s};
    }
};

TEST_F(HostModeTest, SwitchesAndVideoChooseTheMode)
{
    // Expected flags are in the order glMode, singleHost, overlayCpu. Either DV_GL_WALLPAPER or a
    // video turns GL on. DV_GL_HOST_MODE only gives up the single host where GL is on already; by
    // itself it changes nothing.
    struct Case {
        const char *name;
        const char *glWallpaper;
        const char *hostMode;
        const char *overlay;
        const char *monitor;
        HostMode expected;
    } cases[] = {
        {"plain", "", "", "", "A", {false, false, false}},
        {"forced GL", "1", "", "", "A", {true, true, false}},
        {"video wallpaper", "", "", "", "V", {true, true, false}},
        {"per-monitor hosts", "", "1", "", "V", {true, false, false}},
        {"overlay on the CPU", "", "", "1", "A", {false, false, true}},
        {"host mode without GL", "", "1", "", "A", {false, false, false}},
    };
    VideoOnV wallpaper;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three variables are written in each pass, the empty ones too, so that none carries
        // over from the case before.
        env().setVar("DV_GL_WALLPAPER", c.glWallpaper);
        env().setVar("DV_GL_HOST_MODE", c.hostMode);
        env().setVar("DV_OVERLAY_CPU", c.overlay);
        const HostMode mode = chooseHostMode(screensNamed(c.monitor), wallpaper);
        EXPECT_EQ(mode.glMode, c.expected.glMode);
        EXPECT_EQ(mode.singleHost, c.expected.singleHost);
        EXPECT_EQ(mode.overlayCpu, c.expected.overlayCpu);
    }
    // This line comes from the per-monitor case, the only one with GL on and the single host off.
    EXPECT_TRUE(hostLog().contains("gl mode: gl=1 single=0 overlay_cpu=0"));
}

TEST_F(HostModeTest, OpenGlBelow21FallsBackToTheCpu)
{
    // The major number decides first: 1.5 fails in spite of its minor 5, and 3.0 passes in spite
    // of its 0. For OpenGL ES the version does not count, so 2.0 passes there and fails on the
    // desktop.
    struct Case {
        GlProbeResult probe;
        bool gl;
    } cases[] = {
        {{false, false, 0, 0}, false}, // no context
        {{true, false, 2, 0}, false},  // OpenGL 2.0
        {{true, false, 1, 5}, false},
        {{true, false, 2, 1}, true},
        {{true, false, 3, 0}, true},
        {{true, true, 2, 0}, true}, // OpenGL ES, whatever its version
    };
    VideoOnV wallpaper;
    env().setVar("DV_GL_WALLPAPER", "1");
    // The overlay is switched on to give the fallback a second flag to clear; when the probe's
    // answer is good enough, it stays set next to GL.
    env().setVar("DV_OVERLAY_CPU", "1");
    for (const Case &c : cases) {
        g_probeAnswer = c.probe;
        const HostMode mode = chooseHostMode(screensNamed("A"), wallpaper);
        EXPECT_EQ(mode.glMode, c.gl) << c.probe.major << "." << c.probe.minor << " es=" << c.probe.es;
        EXPECT_EQ(mode.overlayCpu, c.gl) << "the fallback clears every flag";
    }
    EXPECT_TRUE(hostLog().contains("gl: OpenGL 2.1 unavailable, fallback to CPU static wallpaper"));
}

TEST_F(HostModeTest, NoProbeWithoutGl)
{
    VideoOnV wallpaper;
    chooseHostMode(screensNamed("A"), wallpaper);
    // Neither a variable nor a video asks for GL, so the mode has to be settled without calling
    // the probe.
    EXPECT_EQ(g_probeCalls, 0);
}

TEST_F(HostModeTest, TranslucentModesWithoutACompositorFallBack)
{
    g_compositor = false;
    env().setVar("DV_GL_WALLPAPER", "1");
    env().setVar("DV_GL_HOST_MODE", "1");
    HostMode mode = chooseHostMode(screensNamed("A"), *hostWallpaper());
    // Only the split into one host per monitor needs the compositor. Without one GL stays on and
    // the host becomes a single one again.
    EXPECT_TRUE(mode.glMode);
    EXPECT_TRUE(mode.singleHost);
    EXPECT_TRUE(hostLog().contains("gl: no compositing manager, fallback to single-host GL"));
    // An empty value counts as not set, so the second half starts without GL and tests the overlay
    // alone, which falls back to the plain CPU host.
    env().setVar("DV_GL_WALLPAPER", "");
    env().setVar("DV_GL_HOST_MODE", "");
    env().setVar("DV_OVERLAY_CPU", "1");
    mode = chooseHostMode(screensNamed("A"), *hostWallpaper());
    EXPECT_FALSE(mode.glMode);
    EXPECT_FALSE(mode.overlayCpu);
    EXPECT_TRUE(hostLog().contains("gl: no compositing manager, fallback to CPU wallpaper"));
    EXPECT_TRUE(hostLog().contains("gl mode: gl=0 single=0 overlay_cpu=0"));
}

TEST_F(HostModeTest, HostAttributesFollowTheMode)
{
    {
        DVBackgroundWindow &cpu = makeHost();
        EXPECT_TRUE(cpu.autoFillBackground());
        EXPECT_FALSE(cpu.testAttribute(Qt::WA_NoSystemBackground));
        // The mask removes the window type, and the comparison is exact, so a further hint added
        // to the host would fail here.
        EXPECT_EQ(cpu.windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
        EXPECT_TRUE(cpu.testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(cpu.objectName(), QStringLiteral("dv_background"));
        host.reset();
    }
    env().setVar("DV_GL_WALLPAPER", "1");
    {
        DVBackgroundWindow &single = makeHost();
        EXPECT_TRUE(single.mode().singleHost);
        EXPECT_TRUE(single.testAttribute(Qt::WA_NoSystemBackground));
        EXPECT_FALSE(single.testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_FALSE(single.autoFillBackground());
        host.reset();
    }
    // DV_GL_WALLPAPER is still set from the block above; together the two variables give the
    // translucent host with one part per monitor.
    env().setVar("DV_GL_HOST_MODE", "1");
    DVBackgroundWindow &perMonitor = makeHost();
    EXPECT_FALSE(perMonitor.mode().singleHost);
    EXPECT_TRUE(perMonitor.testAttribute(Qt::WA_TranslucentBackground));
}

TEST_F(HostModeTest, OnlyAHostThatDrawsWithGlHasGlWindows)
{
    // A host without a GL wallpaper or the GPU probe makes plain raster
    // windows, so the GL driver is never loaded for it; a GL host after it
    // gets GL-capable windows again.
    const struct {
        // The order of the cases matters: the last one repeats the first after two GL hosts, so
        // the switch to raster windows is tested in both directions.
        const char *glWallpaper;
        const char *gpuProbe;
        bool gl;
    } cases[] = {
        {"", "", false},
        {"", "0", false},
        {"1", "", true},
        {"", "1", true},
        {"", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("gl=") + c.glWallpaper + " gpu=" + c.gpuProbe);
        env().setVar("DV_GL_WALLPAPER", c.glWallpaper);
        env().setVar("DV_GPU", c.gpuProbe);
        DVBackgroundWindow &made = makeHost();
        // winId() creates the native window without showing the host; before that windowHandle()
        // would be null.
        made.winId();
        ASSERT_NE(nullptr, made.windowHandle());
        // The attribute belongs to the whole application and not to one window, so it is read
        // while the host of this case is the latest one built.
        EXPECT_EQ(!c.gl, QCoreApplication::testAttribute(Qt::AA_ForceRasterWidgets));
        if (!c.gl) {
            EXPECT_EQ(QSurface::RasterSurface, made.windowHandle()->surfaceType());
        } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            EXPECT_TRUE(made.windowHandle()->supportsOpenGL());
        }
        host.reset();
    }
}

} // namespace
