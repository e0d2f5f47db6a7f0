#include "dovrel/shell/ShutoffSchedule.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/shell/DVTimedShutoffDlg.h"
#include "platform/process/Power.h"
#include "platform/registry/Registry.h"

#include <QWidget>


const char *const kShutoffKey = "SOFTWARE\\norvane\\dovrel\\setting";
const char *const kShutoffValue = "shutoff";

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
// The final countdown shows while fewer than 31 whole seconds are left.
constexpr qint64 kFinalWindowUs = 31 * kMicrosPerSecond;
// A tick that comes this late after the moment still shuts down.
constexpr qint64 kLateTickUs = 60 * kMicrosPerSecond;

shutoff_detail::Clock g_shutoffClock;
shutoff_detail::MachineWriter g_machineWriter;
std::function<void()> g_shutdownAction;
std::function<void(QWidget *)> g_warningAction;

// What the tick remembers of the moment it is counting down to.
struct TickTarget {
    QDateTime moment;
    bool warned = false;
    bool shutDown = false;
};
TickTarget g_target;

void writeInt(std::uint8_t *out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        out[i] = std::uint8_t(u >> (8 * i));
    }
}

std::int32_t readInt(const std::uint8_t *in)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        u |= std::uint32_t(in[i]) << (8 * i);
    }
    return static_cast<std::int32_t>(u);
}

bool inRange(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v >= lo && v <= hi;
}

bool readRecord(platform::Hive hive, ShutoffSchedule &out)
{
    platform::RegValue value;
    if (platform::Registry::getValue(hive, kShutoffKey, kShutoffValue, value) != platform::kOk) {
        return false;
    }
    out = ShutoffSchedule::fromBytes(value.bytes.data(), value.bytes.size());
    return true;
}

qint64 microsBetween(const QDateTime &from, const QDateTime &to)
{
    return from.msecsTo(to) * 1000;
}

void runShutdown()
{
    if (g_shutdownAction) {
        g_shutdownAction();
        return;
    }
    diagLog(DiagCategory::App, QStringLiteral("[shutoff] shutting down"));
    // The command may take a moment to answer: it runs off the GUI thread.
    dvbase::startProgramThread([] {
        const platform::Error err = platform::Power::shutdown();
        if (err != platform::kOk) {
            diagLog(DiagCategory::App, QStringLiteral("[shutoff] shutdown failed: (%1) %2")
                                           .arg(err)
                                           .arg(QString::fromStdString(platform::errorText(err))));
        }
    });
}

void runWarning(QWidget *hub)
{
    if (g_warningAction) {
        g_warningAction(hub);
        return;
    }
    showTimedShutoffDlg(hub ? hub->window() : nullptr);
}

} // namespace

std::array<std::uint8_t, 32> ShutoffSchedule::toBytes() const
{
    std::array<std::uint8_t, 32> out{};
    const std::int32_t fields[] = {mode, year, month, day, hour, minute};
    for (int i = 0; i < 6; ++i) {
        writeInt(out.data() + 4 * i, fields[i]);
    }
    return out;
}

ShutoffSchedule ShutoffSchedule::fromBytes(const std::uint8_t *data, std::size_t size)
{
    std::array<std::uint8_t, 32> buf{};
    for (std::size_t i = 0; i < size && i < buf.size(); ++i) {
        buf[i] = data[i];
    }
    ShutoffSchedule s;
    s.mode = readInt(buf.data());
    s.year = readInt(buf.data() + 4);
    s.month = readInt(buf.data() + 8);
    s.day = readInt(buf.data() + 12);
    s.hour = readInt(buf.data() + 16);
    s.minute = readInt(buf.data() + 20);
    return s;
}

ShutoffSchedule &shutoffSchedule()
{
    static ShutoffSchedule schedule;
    return schedule;
}

int &shutoffSkipToday()
{
    static int skip = 0;
    return skip;
}

// DOVREL_SHUTOFF_CLOCK_FROM (process tests only): milliseconds since the
// epoch that the schedule's clock reads at its first reading in this process;
// from there it runs with the wall clock. A test reaches a scheduled minute
// a few seconds after the start instead of waiting for the next real one.
// Unset (the product's case), the clock is the wall clock.
static qint64 shutoffClockShiftMs()
{
    static const qint64 shift = [] {
        bool ok = false;
        const qint64 from = qEnvironmentVariable("DOVREL_SHUTOFF_CLOCK_FROM").toLongLong(&ok);
        return ok && from > 0 ? from - QDateTime::currentMSecsSinceEpoch() : qint64(0);
    }();
    return shift;
}

QDateTime shutoffNow()
{
    return g_shutoffClock ? g_shutoffClock().toUTC() : QDateTime::currentDateTimeUtc().addMSecs(shutoffClockShiftMs());
}

QDateTime shutoffLocalMoment(const QDate &date, int hour, int minute)
{
    if (!date.isValid() || !inRange(hour, 0, 23) || !inRange(minute, 0, 59)) {
        return QDateTime();
    }
    return QDateTime(date, QTime(hour, minute), Qt::LocalTime).toUTC();
}

void loadShutoffSetting()
{
    ShutoffSchedule &s = shutoffSchedule();
    s = ShutoffSchedule();
    if (!readRecord(platform::Hive::CurrentUser, s)) {
        readRecord(platform::Hive::LocalMachine, s);
    }
    if (s.mode == ShutoffOff) {
        return;
    }
    if (s.mode != ShutoffOnce && s.mode != ShutoffDaily) {
        s.mode = ShutoffOff;
        return;
    }
    if (!inRange(s.year, 1601, 9999) || !inRange(s.month, 1, 12) || !inRange(s.day, 1, 31) ||
        !inRange(s.hour, 0, 23) || !inRange(s.minute, 0, 59)) {
        s = ShutoffSchedule();
        return;
    }
    if (s.mode == ShutoffOnce) {
        const QDateTime moment = shutoffLocalMoment(QDate(s.year, s.month, s.day), s.hour, s.minute);
        if (!moment.isValid() || shutoffNow() > moment) {
            s.mode = ShutoffOff;
        }
    }
}

platform::Error saveShutoffSetting()
{
    const std::array<std::uint8_t, 32> bytes = shutoffSchedule().toBytes();
    const platform::RegValue value = platform::RegValue::fromBytes({bytes.begin(), bytes.end()});
    const platform::Error machine =
        g_machineWriter ? g_machineWriter(bytes)
                        : platform::Registry::setValue(platform::Hive::LocalMachine, kShutoffKey, kShutoffValue, value);
    if (machine == platform::kOk) {
        // The per-user copy would win at the next start: it goes.
        platform::Registry::deleteValue(platform::Hive::CurrentUser, kShutoffKey, kShutoffValue);
        return machine;
    }
    // The machine-wide record needs an elevated process; the schedule is
    // kept for this user instead of vanishing at the next start.
    const platform::Error user =
        platform::Registry::setValue(platform::Hive::CurrentUser, kShutoffKey, kShutoffValue, value);
    if (user != platform::kOk) {
        diagLog(DiagCategory::App, QStringLiteral("[shutoff] not saved: machine %1, user %2").arg(machine).arg(user));
    }
    return user;
}

bool nextShutdownTime(qint64 *remainingUs, QDateTime *moment)
{
    ShutoffSchedule &s = shutoffSchedule();
    if ((s.mode != ShutoffOnce && s.mode != ShutoffDaily) || static_cast<std::uint32_t>(s.hour) > 23 ||
        s.minute >= 60 || s.minute < 0) {
        s.mode = ShutoffOff;
        return false;
    }
    const QDateTime now = shutoffNow();
    QDateTime next;
    if (s.mode == ShutoffOnce) {
        next = shutoffLocalMoment(QDate(s.year, s.month, s.day), s.hour, s.minute);
        if (!next.isValid() || next < now) {
            s.mode = ShutoffOff;
            return false;
        }
    } else {
        // The first occurrence not yet passed; "a day later" is the next
        // local calendar day at the same time (23 or 25 hours across a
        // daylight-saving change).
        const QDate today = now.toLocalTime().date();
        next = shutoffLocalMoment(today, s.hour, s.minute);
        if (!next.isValid() || next < now) {
            next = shutoffLocalMoment(today.addDays(1), s.hour, s.minute);
        }
        int &skip = shutoffSkipToday();
        if (skip != 0) {
            // The occurrence whose final countdown was cancelled is passed
            // over, whatever its date; the flag clears at the first look
            // from outside that countdown.
            if (microsBetween(now, next) < kFinalWindowUs) {
                next = shutoffLocalMoment(next.toLocalTime().date().addDays(1), s.hour, s.minute);
            } else {
                skip = 0;
            }
        }
        if (!next.isValid()) {
            return false;
        }
    }
    if (remainingUs) {
        *remainingUs = microsBetween(now, next);
    }
    if (moment) {
        *moment = next;
    }
    return true;
}

void timedShutdownTick(QWidget *hub)
{
    const std::int32_t mode = shutoffSchedule().mode;
    if (mode != ShutoffOnce && mode != ShutoffDaily) {
        g_target = TickTarget(); // cancelled: nothing to catch up on
        return;
    }
    qint64 remaining = 0;
    QDateTime moment;
    const bool scheduled = nextShutdownTime(&remaining, &moment);
    if (g_target.moment.isValid() && (!scheduled || moment != g_target.moment)) {
        // The moment counted down to is over. A tick that came late (a busy
        // GUI, a drifting timer) still shuts down within a minute of it.
        const qint64 late = microsBetween(g_target.moment, shutoffNow());
        const bool missed = !g_target.shutDown && late >= 0 && late < kLateTickUs;
        g_target = TickTarget();
        if (missed) {
            runShutdown();
            return;
        }
    }
    if (!scheduled) {
        return;
    }
    if (!g_target.moment.isValid()) {
        g_target.moment = moment;
    }
    const qint64 seconds = remaining / kMicrosPerSecond;
    if (seconds == 0) {
        if (!g_target.shutDown) {
            g_target.shutDown = true;
            runShutdown();
        }
    } else if (seconds <= 30 && !g_target.warned) {
        g_target.warned = true;
        runWarning(hub);
    }
}

namespace shutoff_detail {

void setClockForTest(Clock clock)
{
    g_shutoffClock = std::move(clock);
}

void setMachineWriterForTest(MachineWriter writer)
{
    g_machineWriter = std::move(writer);
}

void setShutdownActionForTest(std::function<void()> action)
{
    g_shutdownAction = std::move(action);
}

void setWarningActionForTest(std::function<void(QWidget *)> action)
{
    g_warningAction = std::move(action);
}

void resetTickForTest()
{
    g_target = TickTarget();
}

} // namespace shutoff_detail
