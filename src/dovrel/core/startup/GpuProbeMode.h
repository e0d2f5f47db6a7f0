#pragma once
// The developer run modes of the wallpaper engine that start-up looks for on
// the command line (the engine runs them; main dispatches).

enum class GpuProbeMode {
    HostGl,           // "--host-gl-probe"
    HostGlMulti,      // "--host-gl-multi"
    HostGlPerMonitor, // "--host-gl-permonitor"
    Overlay,          // "--overlay-probe"
};

// The command-line argument of a mode.
const char *gpuProbeArgument(GpuProbeMode mode);
