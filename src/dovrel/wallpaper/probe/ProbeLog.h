#pragma once
// The logs of the GPU probes in the user's runtime folder, each started
// afresh by its first line in a process (RuntimeLog.h): the probe overlay's
// "dovrel_gpu_probe.log" and the run modes' "dovrel_hostgl_probe.log".
#include <QString>

void gpuProbeLog(const QString &text);
QString gpuProbeLogPath();
void hostGlProbeLog(const QString &text);
// Empties "dovrel_hostgl_probe.log": each run mode calls it as it starts.
void startHostGlProbeLog();
QString hostGlProbeLogPath();
