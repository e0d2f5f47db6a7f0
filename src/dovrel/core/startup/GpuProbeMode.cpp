/*
 * Maps each probe mode to its command-line argument; a value outside the enum gives an empty
 * string, not null.
 */
#include "dovrel/core/startup/GpuProbeMode.h"

const char *gpuProbeArgument(GpuProbeMode mode)
{
    switch (mode) {
    case GpuProbeMode::HostGl: return "--host-gl-probe";
    case GpuProbeMode::HostGlMulti: return "--host-gl-multi";
    case GpuProbeMode::HostGlPerMonitor: return "--host-gl-permonitor";
    case GpuProbeMode::Overlay: return "--overlay-probe";
    }
    return "";
}
