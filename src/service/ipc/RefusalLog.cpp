/*
 * Keeps repeated events from flooding the service log. Two tables do this, each under its own
 * mutex: one only counts refusals per peer and leaves the writing to the caller, the other holds
 * whole lines and writes them itself. In both, the first event of a key passes and later ones
 * within the interval only raise a count, which comes out with the next event that passes.
 * FlushBoundedLines brings out counts of lines that did not come again. Both tables use the one
 * interval kept in the refusal state.
 */
#include "service/ipc/RefusalLog.h"

#include "platform/Clock.h"
#include "service/SvcLog.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// Applies to each of the two maps separately.
constexpr std::size_t kMaxPeers = 512;

struct PeerEntry {
    // Set only when a refusal is logged, not when one is skipped, so a steady stream still gets a
    // line once per interval.
    std::int64_t loggedAt = 0;
    std::uint64_t skipped = 0;
};

struct RefusalState {
    std::mutex mutex;
    std::int64_t intervalMs = kRefusalLogIntervalMs;
    std::map<std::string, PeerEntry> peers;
};

RefusalState &refusalState()
{
    static RefusalState s;
    return s;
}

// Drops the entries whose interval has passed; when that frees nothing, the
// one logged longest ago.
void trimLocked(RefusalState &s, std::int64_t now)
{
    for (auto it = s.peers.begin(); it != s.peers.end();) {
        it = now - it->second.loggedAt >= s.intervalMs ? s.peers.erase(it) : std::next(it);
    }
    // Reached when all entries are recent. One must go so that the caller's insert stays within
    // the cap; the skipped count of a dropped entry is lost.
    if (s.peers.size() >= kMaxPeers) {
        auto oldest = s.peers.begin();
        for (auto it = s.peers.begin(); it != s.peers.end(); ++it) {
            if (it->second.loggedAt < oldest->second.loggedAt) {
                oldest = it;
            }
        }
        s.peers.erase(oldest);
    }
}

struct BoundedLine {
    int level = kSvcLogInfo;
    std::string line;
    std::int64_t loggedAt = 0;
    std::uint64_t skipped = 0;
};

struct BoundedState {
    std::mutex mutex;
    std::map<std::string, BoundedLine> kinds;
};

BoundedState &bounded()
{
    static BoundedState s;
    return s;
}

// Rounds the time up to whole seconds: 59001 ms gives 60000 / 1000 = 60, and 1 ms gives 1 instead
// of 0.
std::string countNote(const BoundedLine &entry, std::int64_t now)
{
    const std::int64_t seconds = (now - entry.loggedAt + 999) / 1000;
    return " (" + std::to_string(entry.skipped) + " more in the last " + std::to_string(seconds) + " s)";
}

// Takes the counts of the kinds whose interval is over (all with `all`, the
// oldest when the map is full) out of the map, as lines to write.
std::vector<std::pair<int, std::string>> takeEndedLocked(BoundedState &b, std::int64_t now, std::int64_t interval,
                                                         bool all)
{
    std::vector<std::pair<int, std::string>> lines;
    for (auto it = b.kinds.begin(); it != b.kinds.end();) {
        if (all || now - it->second.loggedAt >= interval) {
            if (it->second.skipped > 0) {
                lines.emplace_back(it->second.level, it->second.line + countNote(it->second, now));
            }
            it = b.kinds.erase(it);
        } else {
            ++it;
        }
    }
    return lines;
}

// Returns a copy and lets go of the refusal mutex before the caller takes the bounded one.
// ResetRefusalLog nests them in the order refusal, bounded; taking them the other way round could
// deadlock.
std::int64_t currentIntervalMs()
{
    RefusalState &s = refusalState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.intervalMs;
}

void writeLines(const std::vector<std::pair<int, std::string>> &lines)
{
    for (const auto &entry : lines) {
        // The line goes in as an argument, so a percent sign in it is not read as a format.
        WriteSvcLog(entry.first, "%s", entry.second.c_str());
    }
}

} // namespace

void WriteBoundedLine(int level, const std::string &key, const std::string &line)
{
    const std::int64_t now = platform::monotonicMs();
    const std::int64_t interval = currentIntervalMs();
    std::vector<std::pair<int, std::string>> lines;
    {
        BoundedState &b = bounded();
        std::lock_guard<std::mutex> guard(b.mutex);
        auto found = b.kinds.find(key);
        // The time was read before the lock, so another thread may have stored a later one. The
        // difference is then negative and counts as within the interval.
        if (found != b.kinds.end() && now - found->second.loggedAt < interval) {
            ++found->second.skipped;
            return;
        }
        if (found != b.kinds.end()) {
            // The interval is over: this line says what the last one left out.
            const std::string note = found->second.skipped > 0 ? countNote(found->second, now) : std::string();
            // The note is built before this resets the count, and the line is stored without it,
            // so notes do not pile up. With an interval of 60000 ms, a line written at 0, repeated
            // twice and seen again at 61000 ends in "(2 more in the last 61 s)".
            found->second = BoundedLine {level, line, now, 0};
            lines.emplace_back(level, line + note);
        } else {
            if (b.kinds.size() >= kMaxPeers) {
                lines = takeEndedLocked(b, now, interval, false);
                // No interval had ended, so the kind logged longest ago makes room, and its count
                // is written out first.
                if (b.kinds.size() >= kMaxPeers) {
                    auto oldest = b.kinds.begin();
                    for (auto it = b.kinds.begin(); it != b.kinds.end(); ++it) {
                        oldest = it->second.loggedAt < oldest->second.loggedAt ? it : oldest;
                    }
                    if (oldest->second.skipped > 0) {
                        lines.emplace_back(oldest->second.level, oldest->second.line + countNote(oldest->second, now));
                    }
                    b.kinds.erase(oldest);
                }
            }
            b.kinds.emplace(key, BoundedLine {level, line, now, 0});
            lines.emplace_back(level, line);
        }
    }
    // Written after the mutex is released, so a slow log does not hold up other threads.
    writeLines(lines);
}

void FlushBoundedLines(bool all)
{
    const std::int64_t now = platform::monotonicMs();
    const std::int64_t interval = currentIntervalMs();
    std::vector<std::pair<int, std::string>> lines;
    {
        BoundedState &b = bounded();
        std::lock_guard<std::mutex> guard(b.mutex);
        lines = takeEndedLocked(b, now, interval, all);
    }
    writeLines(lines);
}

// When this returns true, `skipped` is the number of refusals left out since the last logged one,
// for the caller to mention; otherwise it is 0.
bool ShouldLogRefusal(const std::string &peerKey, std::uint64_t &skipped)
{
    skipped = 0;
    RefusalState &s = refusalState();
    const std::int64_t now = platform::monotonicMs();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto found = s.peers.find(peerKey);
    if (found != s.peers.end()) {
        if (now - found->second.loggedAt < s.intervalMs) {
            ++found->second.skipped;
            return false;
        }
        skipped = found->second.skipped;
        found->second = PeerEntry {now, 0};
        return true;
    }
    if (s.peers.size() >= kMaxPeers) {
        trimLocked(s, now);
    }
    s.peers.emplace(peerKey, PeerEntry {now, 0});
    return true;
}

// An interval of 0 or less restores the default. Counts not yet written are dropped.
void ResetRefusalLog(std::int64_t intervalMs)
{
    RefusalState &s = refusalState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.peers.clear();
    s.intervalMs = intervalMs > 0 ? intervalMs : kRefusalLogIntervalMs;
    BoundedState &b = bounded();
    std::lock_guard<std::mutex> boundedGuard(b.mutex);
    b.kinds.clear();
}
