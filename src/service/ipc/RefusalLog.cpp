#include "service/ipc/RefusalLog.h"

#include "platform/Clock.h"

#include <map>
#include <mutex>

namespace {

constexpr std::size_t kMaxPeers = 512;

struct PeerEntry {
    std::int64_t loggedAt = 0;
    std::uint64_t skipped = 0;
};

struct RefusalState {
    std::mutex mutex;
    std::int64_t intervalMs = kRefusalLogIntervalMs;
    std::map<std::string, PeerEntry> peers;
};

RefusalState &state()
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

} // namespace

bool ShouldLogRefusal(const std::string &peerKey, std::uint64_t &skipped)
{
    skipped = 0;
    RefusalState &s = state();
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

void ResetRefusalLog(std::int64_t intervalMs)
{
    RefusalState &s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.peers.clear();
    s.intervalMs = intervalMs > 0 ? intervalMs : kRefusalLogIntervalMs;
}
