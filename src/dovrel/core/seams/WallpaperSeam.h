#pragma once
// The developer run modes of the wallpaper engine that start-up dispatches
// to. The wallpaper engine installs its runner; until then a run mode is
// only logged and ends with exit code 1.

enum class GpuProbeMode {
    HostGl,           // "--host-gl-probe"
    HostGlMulti,      // "--host-gl-multi"
    HostGlPerMonitor, // "--host-gl-permonitor"
    Overlay,          // "--overlay-probe"
};

// The command-line argument of a mode.
const char *gpuProbeArgument(GpuProbeMode mode);

// Builds the mode's probe windows (attached under the desktop view when
// `attach`), runs the event loop and returns the process exit code.
using GpuProbeRunner = int (*)(GpuProbeMode mode, bool attach);

// nullptr restores the logging stand-in.
void setGpuProbeRunner(GpuProbeRunner runner);
int runGpuProbe(GpuProbeMode mode, bool attach);
