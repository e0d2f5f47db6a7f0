#pragma once
// The wall clock as the weather and news widgets read it: the program's one
// wall clock (WallClock.h), which tests fix through setFixedNow.
#include <QDate>
#include <QDateTime>

#include <cstdint>

// Seconds since the Unix epoch (UTC).
std::int64_t widgetNowSecs();
// The same moment as a local date-time, and its local date.
QDateTime widgetNowLocal();
QDate widgetToday();

namespace widgetclock_detail {
// Fixes the clock at `epochSeconds` until clearFixedNow (tests only).
void setFixedNow(std::int64_t epochSeconds);
void clearFixedNow();
} // namespace widgetclock_detail
