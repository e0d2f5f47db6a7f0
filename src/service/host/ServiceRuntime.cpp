/*
 * Holds the version text and a process-wide flag, atomic so that threads may share it.
 */
#include "service/host/ServiceRuntime.h"

#include <atomic>

const char kServiceVersion[] = "1.0.0";

namespace {
std::atomic<bool> g_runningAsService {false};
}

bool RunningAsService()
{
    return g_runningAsService.load();
}

void SetRunningAsService(bool value)
{
    g_runningAsService.store(value);
}
