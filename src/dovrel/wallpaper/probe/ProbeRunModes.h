#pragma once
// The developer run modes that check GL drawing under translucent widgets:
// throw-away windows with gradient GL canvases, icon tiles and panels, laid
// out on one host, one host over all monitors, one host per monitor, or GL
// hosts under a separate translucent overlay window. Each optionally attaches
// under the desktop window, logs handles and sizes to the host-GL probe log,
// saves screenshots into its folder of the runtime folder and quits after
// 2.5 s (sooner with DV_PROBE_LINGER_MS). Each returns the event loop's exit code.
#include "dovrel/core/startup/GpuProbeMode.h"

#include <QString>

int runHostGlProbe(bool attach);
int runHostGlMulti(bool attach);
int runHostGlPerMonitor(bool attach);
int runOverlayProbe(bool attach);

// The run mode of a command-line option.
int runGpuProbeMode(GpuProbeMode mode, bool attach);

// The folder a mode saves its screenshots into ("dovrel_hostgl", ...).
QString probeOutputDir(GpuProbeMode mode);
