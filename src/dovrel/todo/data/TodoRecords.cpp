#include "dovrel/todo/data/TodoRecords.h"

#include <QUuid>

std::string newTodoId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

#include <QDateTime>
#include <QTimeZone>

#include <climits>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The offset from UTC of local time at a UTC instant.
std::int64_t localOffsetAt(std::int64_t utcSeconds)
{
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
}

// The instant of a local date and time of day. A time that the clock skips
// (a daylight-saving gap) moves forward by the gap; a time that occurs twice
// takes the earlier instant. 0 when the date is invalid.
std::int64_t localToUtc(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid()) {
        return 0;
    }
    const std::int64_t naive =
        (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * kSecondsPerDay + time.msecsSinceStartOfDay() / 1000;
    const std::int64_t offsetBefore = localOffsetAt(naive - kSecondsPerDay);
    const std::int64_t offsetAfter = localOffsetAt(naive + kSecondsPerDay);
    std::int64_t best = 0;
    bool found = false;
    for (const std::int64_t offset : {offsetBefore, offsetAfter}) {
        const std::int64_t candidate = naive - offset;
        if (candidate + localOffsetAt(candidate) == naive && (!found || candidate < best)) {
            best = candidate;
            found = true;
        }
    }
    // No instant shows that wall time: it lies in a gap, and the offset in
    // force before the gap carries it forward by the gap's length.
    return found ? best : naive - offsetBefore;
}

// The weekday rule: occurrence m counted over Monday..Friday after `start`.
QDate nthWeekday(const QDate &start, std::int64_t m)
{
    const int dow = start.dayOfWeek(); // Monday 1 .. Sunday 7
    const QDate first = start.addDays(dow == 5 ? 3 : dow == 6 ? 2 : 1);
    const std::int64_t w = first.dayOfWeek();
    const std::int64_t q = (m - 1) / 5;
    const std::int64_t r = (m - 1) % 5;
    return first.addDays(7 * q + r + (w + r > 5 ? 2 : 0));
}

// Months or years after `start`, the day clamped to the target month's length.
QDate addMonthsClamped(const QDate &start, std::int64_t months)
{
    if (months > INT_MAX) {
        return QDate();
    }
    const QDate moved = start.addMonths(int(months));
    if (!moved.isValid() || moved.day() == start.day()) {
        return moved;
    }
    const QDate monthStart(moved.year(), moved.month(), 1);
    return QDate(moved.year(), moved.month(), std::min(start.day(), monthStart.daysInMonth()));
}

} // namespace

std::int64_t JSTodoNode::NthOccurrence(std::int64_t anchor, int n) const
{
    if (repeat_rule == kRepeatNone || n < 1) {
        return 0;
    }
    const std::int64_t k = repeat_interval >= 2 ? repeat_interval : 1;
    const std::int64_t m = std::int64_t(n) * k;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(anchor, Qt::LocalTime);
    const QDate date = local.date();
    QDate result;
    switch (repeat_rule) {
    case kRepeatDaily: result = date.addDays(m); break;
    case kRepeatWeekdays: result = nthWeekday(date, m); break;
    case kRepeatWeekly: result = date.addDays(7 * m); break;
    case kRepeatMonthly: result = addMonthsClamped(date, m); break;
    case kRepeatYearly: result = m > INT_MAX / 12 ? QDate() : addMonthsClamped(date, 12 * m); break;
    default: return 0;
    }
    if (!result.isValid()) {
        return 0;
    }
    return localToUtc(result, local.time());
}
