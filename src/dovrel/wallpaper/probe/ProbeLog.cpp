/*
 * Keeps one RuntimeLog per probe log for the whole process and forwards each call to it.
 */
#include "dovrel/wallpaper/probe/ProbeLog.h"

#include "dovrel/wallpaper/RuntimeLog.h"

namespace {

RuntimeLog &gpuLog()
{
    // Built on first use, then shared by the append and path functions.
    static RuntimeLog log("dovrel_gpu_probe.log");
    return log;
}

RuntimeLog &hostGlLog()
{
    static RuntimeLog log("dovrel_hostgl_probe.log");
    return log;
}

} // namespace

void gpuProbeLog(const QString &text)
{
    gpuLog().append(text);
}

QString gpuProbeLogPath()
{
    return gpuLog().path();
}

void hostGlProbeLog(const QString &text)
{
    hostGlLog().append(text);
}

void startHostGlProbeLog()
{
    hostGlLog().startFresh();
}

QString hostGlProbeLogPath()
{
    return hostGlLog().path();
}
