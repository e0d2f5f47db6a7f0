/*
 * Limits how many log and audit lines each uid can cause. The WriteCaller functions ask takeLine
 * first, which charges both kinds to one budget per uid but counts the dropped ones separately.
 * Ended windows are taken out of the shared map under its mutex, and their counts are written
 * after it is released, by takeLine or by FlushCallerLogCounts. WriteOpLog charges the caller that
 * CallerLogScope set for the thread, and writes without a limit when there is none.
 */
#include "service/CallerLog.h"

#include "platform/Clock.h"
#include "service/SvcLog.h"
#include "service/ipc/RefusalLog.h"

#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One uid's current window, which starts at its first line and not on the clock minute. With a
// limit of 30, 45 log lines in a window leave `lines` at 30 and `dropped` at 15.
struct Budget {
    std::int64_t windowStart = 0;
    int lines = 0;
    std::uint64_t dropped = 0;
    std::uint64_t droppedAudit = 0;
};

struct CallerLogState {
    std::mutex mutex;
    std::int64_t windowMs = kCallerLogWindowMs;
    int linesPerWindow = kCallerLogLinesPerMinute;
    std::map<std::uint32_t, Budget> budgets;
};

CallerLogState &callerLogState()
{
    static CallerLogState s;
    return s;
}

struct DroppedCount {
    std::uint32_t uid;
    std::uint64_t dropped;
    std::uint64_t droppedAudit;
};

// Takes the entries whose window is over (all with `all`) out of the map;
// the dropped counts among them are returned. The caller holds the lock.
std::vector<DroppedCount> takeEndedLocked(CallerLogState &s, std::int64_t now, bool all)
{
    std::vector<DroppedCount> counts;
    for (auto it = s.budgets.begin(); it != s.budgets.end();) {
        // The end is inclusive: with a window of 60000 ms, one started at 1000 is over at 61000.
        if (all || now - it->second.windowStart >= s.windowMs) {
            // A window in which nothing was dropped is forgotten without a line.
            if (it->second.dropped > 0 || it->second.droppedAudit > 0) {
                counts.push_back(DroppedCount {it->first, it->second.dropped, it->second.droppedAudit});
            }
            it = s.budgets.erase(it);
        } else {
            ++it;
        }
    }
    return counts;
}

void writeCounts(const std::vector<DroppedCount> &counts)
{
    for (const DroppedCount &c : counts) {
        if (c.dropped > 0) {
            WriteSvcLog(kSvcLogWarn, "uid=%lu 的请求另有 %llu 行日志未记录（每分钟最多记录 %d 行）",
                        static_cast<unsigned long>(c.uid), static_cast<unsigned long long>(c.dropped),
                        callerLogState().linesPerWindow);
        }
        if (c.droppedAudit > 0) {
            WriteSvcAuditOfRefusal("uid=" + std::to_string(c.uid) + " 另有 " +
                                   std::to_string(c.droppedAudit) + " 次未成功的更改未逐条记录（每分钟最多记录 " +
                                   std::to_string(callerLogState().linesPerWindow) + " 行）");
        }
    }
}

// Kept per thread, so callers served on different threads do not mix. The flag is separate because
// 0 is itself a valid uid.
thread_local bool t_hasCaller = false;
thread_local std::uint32_t t_callerUid = 0;

bool unlimited(std::uint32_t uid)
{
    return uid == 0 || uid == std::uint32_t(::geteuid());
}

// Takes one line of the budget of `uid`; false (and the line counted as
// dropped, for the log or the audit) when the budget is spent.
bool takeLine(std::uint32_t uid, bool audit)
{
    CallerLogState &s = callerLogState();
    const std::int64_t now = platform::monotonicMs();
    std::vector<DroppedCount> counts;
    bool write = true;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        // Done before the lookup, so a uid whose window is over finds no entry and starts a new
        // budget with this line.
        counts = takeEndedLocked(s, now, false);
        // Unlimited users get no entry, yet their lines still bring out the counts of others'
        // ended windows.
        if (!unlimited(uid)) {
            auto found = s.budgets.find(uid);
            if (found == s.budgets.end()) {
                found = s.budgets.emplace(uid, Budget {now, 0, 0, 0}).first;
            }
            Budget &budget = found->second;
            // Compared before counting, so exactly linesPerWindow lines pass: with 30, the 30th
            // sees 29 and the 31st sees 30.
            write = budget.lines < s.linesPerWindow;
            if (write) {
                ++budget.lines;
            } else if (audit) {
                ++budget.droppedAudit;
            } else {
                ++budget.dropped;
            }
        }
    }
    // Written outside the lock, so that this output does not hold up other threads. The counts of
    // ended windows therefore come before the line now being asked for.
    writeCounts(counts);
    return write;
}

} // namespace

void WriteCallerLog(std::uint32_t uid, int level, const char *format, ...)
{
    // The budget is asked first, so a dropped line is never formatted.
    if (!takeLine(uid, false)) {
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string message = FormatText(format, args);
    va_end(args);
    WriteSvcLogText(level, message);
}

void WriteCallerLogText(std::uint32_t uid, int level, const std::string &message)
{
    if (takeLine(uid, false)) {
        WriteSvcLogText(level, message);
    }
}

void WriteCallerAudit(std::uint32_t uid, const char *format, ...)
{
    if (!takeLine(uid, true)) {
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string message = FormatText(format, args);
    va_end(args);
    WriteSvcAuditOfRefusal(message);
}

// The previous caller is saved before it is overwritten, so scopes nest: one for uid 1001 inside
// one for 1000 gives 1000 back when it ends. A scope must end on the thread that made it,
// innermost first.
CallerLogScope::CallerLogScope(std::uint32_t uid)
    : hadCaller_(t_hasCaller), previousUid_(t_callerUid)
{
    t_hasCaller = true;
    t_callerUid = uid;
}

CallerLogScope::~CallerLogScope()
{
    t_hasCaller = hadCaller_;
    t_callerUid = previousUid_;
}

void WriteOpLog(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = FormatText(format, args);
    va_end(args);
    WriteOpLogText(level, message);
}

void WriteOpLogText(int level, const std::string &message)
{
    if (t_hasCaller) {
        WriteCallerLogText(t_callerUid, level, message);
    } else {
        WriteSvcLogText(level, message);
    }
}

void FlushCallerLogCounts(bool all)
{
    CallerLogState &s = callerLogState();
    std::vector<DroppedCount> counts;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        counts = takeEndedLocked(s, platform::monotonicMs(), all);
    }
    writeCounts(counts);
    FlushLostAuditCount();
    FlushBoundedLines(all);
}

void ResetCallerLog(std::int64_t windowMs, int linesPerWindow)
{
    CallerLogState &s = callerLogState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Dropped counts not yet written are discarded with their budgets.
    s.budgets.clear();
    s.windowMs = windowMs > 0 ? windowMs : kCallerLogWindowMs;
    s.linesPerWindow = linesPerWindow > 0 ? linesPerWindow : kCallerLogLinesPerMinute;
}
