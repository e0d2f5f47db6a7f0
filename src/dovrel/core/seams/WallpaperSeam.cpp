/*
 * Maps each probe mode to its command-line switch and passes a run on to the installed function
 * pointer. With no runner installed, the run is only logged, named by that same switch, and
 * reports failure.
 */
#include "dovrel/core/seams/WallpaperSeam.h"

#include "dovrel/core/seams/SeamLog.h"

namespace {

GpuProbeRunner g_runner = nullptr;

} // namespace

const char *gpuProbeArgument(GpuProbeMode mode)
{
    switch (mode) {
    case GpuProbeMode::HostGl: return "--host-gl-probe";
    case GpuProbeMode::HostGlMulti: return "--host-gl-multi";
    case GpuProbeMode::HostGlPerMonitor: return "--host-gl-permonitor";
    case GpuProbeMode::Overlay: return "--overlay-probe";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "";
}

void setGpuProbeRunner(GpuProbeRunner runner)
{
    g_runner = runner;
}

int runGpuProbe(GpuProbeMode mode, bool attach)
{
    if (g_runner) {
        return g_runner(mode, attach);
    }
    logSeamCall(QStringLiteral("wallpaper run mode %1 attach=%2: not available")
                    .arg(QLatin1String(gpuProbeArgument(mode)))
                    .arg(attach));
    return 1;
}
