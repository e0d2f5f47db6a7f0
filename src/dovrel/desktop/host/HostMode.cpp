/*
 * Decides how the host draws its wallpaper. Environment variables and the monitors' wallpapers
 * first give a wished-for mode, which is then reduced to what the machine supports: first by the
 * OpenGL probe, then by the compositor check. Both probes are held as replaceable function
 * pointers, where null means the real one.
 */
#include "dovrel/desktop/host/HostMode.h"

#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "platform/gui/desktop/SessionState.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace {

GlProbe g_probe = nullptr;
CompositorProbe g_compositorProbe = nullptr;

// Any non-empty value counts as set, even "0".
bool envSet(const char *name)
{
    return !qgetenv(name).isEmpty();
}

} // namespace

GlProbeResult probeOpenGl21()
{
    GlProbeResult result;
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create()) {
        return result;
    }
    result.created = true;
    result.es = context.isOpenGLES();
    // Read from the created context, not the requested format, because the driver may return
    // another version.
    result.major = context.format().majorVersion();
    result.minor = context.format().minorVersion();
    return result;
}

void setGlProbe(GlProbe probe)
{
    g_probe = probe;
}

void setCompositorProbe(CompositorProbe probe)
{
    g_compositorProbe = probe;
}

bool glContextUsable(const GlProbeResult &result)
{
    if (!result.created) {
        return false;
    }
    if (result.es) {
        return true;
    }
    // So 2.1 and 3.0 pass while 2.0 and 1.5 fail.
    return result.major > 2 || (result.major == 2 && result.minor >= 1);
}

HostMode chooseHostMode(const std::vector<ScreenInfo> &screens, IHostWallpaper &wallpaper)
{
    HostMode mode;
    mode.glMode = envSet("DV_GL_WALLPAPER");
    for (std::size_t i = 0; !mode.glMode && i < screens.size(); ++i) {
        mode.glMode = wallpaper.playsVideo(screens[i]);
    }
    mode.overlayCpu = envSet("DV_OVERLAY_CPU");
    mode.singleHost = mode.glMode && !envSet("DV_GL_HOST_MODE");
    if (mode.glMode && !glContextUsable((g_probe ? g_probe : &probeOpenGl21)())) {
        hostDiagLog(QStringLiteral("gl: OpenGL 2.1 unavailable, fallback to CPU static wallpaper"));
        // Resets the overlay wish too, so the compositor check below finds nothing to ask for.
        mode = HostMode();
    }
    // Translucent hosts show black without a compositing manager.
    const bool needsCompositor = (mode.glMode && !mode.singleHost) || mode.overlayCpu;
    if (needsCompositor && !(g_compositorProbe ? g_compositorProbe : &platform::SessionState::compositorRunning)()) {
        hostDiagLog(QStringLiteral("gl: no compositing manager, fallback to %1")
                        .arg(mode.glMode ? QStringLiteral("single-host GL") : QStringLiteral("CPU wallpaper")));
        // Per-monitor GL drops to the single host, which needs no compositor. Without GL this
        // stays false, leaving the plain CPU wallpaper.
        mode.singleHost = mode.glMode;
        mode.overlayCpu = false;
    }
    hostDiagLog(QStringLiteral("gl mode: gl=%1 single=%2 overlay_cpu=%3")
                    .arg(mode.glMode ? 1 : 0)
                    .arg(mode.singleHost ? 1 : 0)
                    .arg(mode.overlayCpu ? 1 : 0));
    return mode;
}
