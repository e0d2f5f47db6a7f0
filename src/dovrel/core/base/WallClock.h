#pragma once
// The wall clock of the organiser's features (to-do list, widgets): the
// current time as Unix seconds and as a local date-time. currentTimeText
// reads it too. Tests fix it to a time of their choice.
#include <QDateTime>

#include <cstdint>

// Whole seconds since 1970-01-01 UTC.
std::int64_t wallClockSeconds();
// The same instant as a local date-time.
QDateTime wallClockNow();

// Replaces the system clock (nullptr restores it). Tests only.
using WallClockSource = std::int64_t (*)();
void setWallClockForTest(WallClockSource source);
