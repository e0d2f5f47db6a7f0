#include "dovrel/widgets/WidgetClock.h"

#include "dovrel/core/base/TextUtil.h"

#include <atomic>
#include <limits>

namespace {

constexpr std::int64_t kNotFixed = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> g_fixedNow{kNotFixed};

} // namespace

std::int64_t widgetNowSecs()
{
    const std::int64_t fixed = g_fixedNow.load();
    if (fixed != kNotFixed) {
        return fixed;
    }
    std::int64_t now = 0;
    currentTimeText(&now, nullptr);
    return now;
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
    g_fixedNow.store(epochSeconds);
}

void clearFixedNow()
{
    g_fixedNow.store(kNotFixed);
}

} // namespace widgetclock_detail
