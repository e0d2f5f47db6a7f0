/*
 * Gives the time from one replaceable source, so the seconds and the local date-time follow the
 * same clock.
 */
#include "dovrel/core/base/WallClock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<WallClockSource> g_source {nullptr};

} // namespace

std::int64_t wallClockSeconds()
{
    // Loaded once, so a reset in between cannot lead to a null call.
    if (const WallClockSource source = g_source.load()) {
        return source();
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

QDateTime wallClockNow()
{
    return QDateTime::fromSecsSinceEpoch(wallClockSeconds(), Qt::LocalTime);
}

void setWallClockForTest(WallClockSource source)
{
    g_source.store(source);
}
