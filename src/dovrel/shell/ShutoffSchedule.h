#pragma once
// The timed shutdown: the schedule record (once or daily, at a local time),
// its place in the registry, the next shutdown moment and the one-second tick
// that warns 30 seconds before the moment and then shuts the machine down.
// GUI thread only.
#include "platform/Error.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

// The record as stored: 32 bytes, little-endian int32 fields, 8 reserved zero bytes.
struct ShutoffSchedule {
    std::int32_t mode = 0; // 0 off, 1 once, 2 daily
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;   // local time
    std::int32_t minute = 0; // local time

    std::array<std::uint8_t, 32> toBytes() const;
    // Fields from up to 32 bytes (missing bytes read as zero).
    static ShutoffSchedule fromBytes(const std::uint8_t *data, std::size_t size);
};

enum ShutoffMode : std::int32_t { ShutoffOff = 0, ShutoffOnce = 1, ShutoffDaily = 2 };

// The process-wide record and the "pass over the next occurrence" flag that
// cancelling a final countdown sets.
ShutoffSchedule &shutoffSchedule();
int &shutoffSkipToday();

// Registry place of the record.
extern const char *const kShutoffKey;   // "SOFTWARE\\norvane\\dovrel\\setting"
extern const char *const kShutoffValue; // "shutoff"

// Reads and checks the record: an unknown mode turns off (fields kept), an
// out-of-range field zeroes the record, a passed once-schedule turns off.
// The per-user copy (written where the machine-wide one is refused) wins.
void loadShutoffSetting();
// Writes the record machine-wide; when that is refused, for the current user.
// The error of the last write tried (0 on success).
platform::Error saveShutoffSetting();

// The next shutdown moment (UTC) and the microseconds left; false (and the
// schedule off for a bad or passed record) when there is none.
bool nextShutdownTime(qint64 *remainingUs, QDateTime *moment);

// The body of the hub's 1000 ms timer: opens the warning dialog once per
// moment when 30 s or less are left, and shuts down once per moment when the
// moment is reached (also on a late tick up to a minute after it).
void timedShutdownTick(QWidget *hub);

// The current time (UTC); tests replace the clock, and a process test may
// start it at a moment of its own (DOVREL_SHUTOFF_CLOCK_FROM, milliseconds
// since the epoch read at the first call; the clock runs on from there).
QDateTime shutoffNow();
// The local date `date` at hour:minute:00 as UTC; invalid when the date is.
QDateTime shutoffLocalMoment(const QDate &date, int hour, int minute);

namespace shutoff_detail {
using Clock = std::function<QDateTime()>;
void setClockForTest(Clock clock);
// The machine-wide write (tests make it refuse); null restores the registry.
using MachineWriter = std::function<platform::Error(const std::array<std::uint8_t, 32> &)>;
void setMachineWriterForTest(MachineWriter writer);
// What the tick does at the moment and 30 s before it; null restores the
// power command and the warning dialog.
void setShutdownActionForTest(std::function<void()> action);
void setWarningActionForTest(std::function<void(QWidget *)> action);
// Forgets the moment the tick remembers.
void resetTickForTest();
} // namespace shutoff_detail
