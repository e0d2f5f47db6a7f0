#pragma once
// The host window's display mode, chosen once at start: CPU wallpaper,
// OpenGL in one canvas (single host), OpenGL in one host window per
// monitor, or a CPU wallpaper in a translucent overlay host.
#include "dovrel/core/screens/ScreenInfo.h"

#include <vector>

class IHostWallpaper;

struct HostMode {
    bool glMode = false;
    bool singleHost = false;
    bool overlayCpu = false;
};

// What an OpenGL 2.1 context request gave.
struct GlProbeResult {
    bool created = false;
    bool es = false;
    int major = 0;
    int minor = 0;
};

// The OpenGL probe: creates and destroys one context.
using GlProbe = GlProbeResult (*)();
GlProbeResult probeOpenGl21();
// Tests replace the probe; nullptr restores the real one.
void setGlProbe(GlProbe probe);

// Whether a compositing manager runs (per-monitor GL and the overlay host
// are translucent windows); tests replace it, nullptr restores the real one.
using CompositorProbe = bool (*)();
void setCompositorProbe(CompositorProbe probe);

// Whether the probe's context can draw the GL wallpaper: OpenGL ES of any
// version, or OpenGL 2.1 or later.
bool glContextUsable(const GlProbeResult &result);

// Chooses the mode from DV_GL_WALLPAPER, the monitors' wallpapers,
// DV_OVERLAY_CPU, DV_GL_HOST_MODE, the OpenGL probe and the compositor probe, and writes the
// result (and a fallback to the CPU) to the host log.
HostMode chooseHostMode(const std::vector<ScreenInfo> &screens, IHostWallpaper &wallpaper);
