/*
 * Reads the time through one path, wallClockSeconds, from which the local date-time and date are
 * derived, so fixing that source moves them together.
 */
#include "dovrel/widgets/WidgetClock.h"

#include "dovrel/core/base/WallClock.h"

#include <atomic>

namespace {

std::atomic<std::int64_t> g_fixedNow{0};

std::int64_t fixedNow()
{
    return g_fixedNow.load();
}

} // namespace

std::int64_t widgetNowSecs()
{
    return wallClockSeconds();
}

QDateTime widgetNowLocal()
{
    return QDateTime::fromSecsSinceEpoch(widgetNowSecs(), Qt::LocalTime);
}

QDate widgetToday()
{
    return widgetNowLocal().date();
}

namespace widgetclock_detail {

void setFixedNow(std::int64_t epochSeconds)
{
    // Stored before the hook is installed, so no reader gets a stale value through fixedNow.
    g_fixedNow.store(epochSeconds);
    setWallClockForTest(&fixedNow);
}

void clearFixedNow()
{
    setWallClockForTest(nullptr);
}

} // namespace widgetclock_detail
