/*
 * Supplies a provider that blocks its callers, so a test decides when and in what order fetches
 * finish. A fetch on a worker thread counts itself as started, sleeps on a condition variable,
 * then takes its permit and builds its result from the answer set for its gate. The test's thread
 * sets answers, hands out permits and reads the counters; one mutex guards all of this state. Call
 * answer before release, as the answer is read on waking.
 */
#pragma once
// News providers whose fetches wait until the test lets them answer, for the
// news service and window tests.
#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/news/NewsProvider.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace newsgate {

// `count` items titled "<prefix> i" with urls and hot values.
inline NewsSnapshot items(const QString &source, const QString &prefix, int count)
{
    NewsSnapshot s;
    s.source = source;
    // This is the widgets' clock, so under a fixed clock the fetch time is fixed too.
    s.fetched_time = widgetNowSecs();
    for (int i = 0; i < count; ++i) {
        NewsItem item;
        item.title = QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
        item.url = QStringLiteral("https://example.test/%1/%2").arg(source).arg(i + 1);
        // Values fall with the position: 4900000, 4810000, 4720000. They turn negative from the
        // 56th item on.
        item.hot = 4900000 - 90000 * i;
        // The id follows from the title, so repeating a fetch with the same prefix gives the same
        // ids.
        item.id = newsTitleHash(item.title);
        s.items << item;
    }
    return s;
}

// One gate per board (hot provider, board >= 0) or for the feed (board -1).
class GateNewsProvider : public INewsProvider {
public:
    explicit GateNewsProvider(NewsSourceId id) : id_(id) {}
    NewsSourceId sourceId() const override { return id_; }
    bool supportsBoards() const override { return id_ == NewsSourceBaiduHot; }
    bool fetch(NewsSnapshot &out, LateText *error) const override { return wait(-1, out, error); }
    bool fetchBoard(NewsBoardId board, NewsSnapshot &out, LateText *error) const override
    {
        return wait(int(board), out, error);
    }

    void answer(int gate, bool ok, int count = 5) const
    {
        // The setting stays for later fetches of this gate and also reaches one that is already
        // waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        ok_[gate] = ok;
        count_[gate] = count;
    }
    void release(int gate) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Permits add up and are kept, so a release made before the fetch arrives is not lost.
        ++permits_[gate];
        // All gates share one condition variable; waking a single thread could pick one whose gate
        // is still shut.
        opened_.notify_all();
    }
    void releaseAll() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This is never reset: from here on fetches pass at once and use up no permits.
        open_ = true;
        opened_.notify_all();
    }
    int started(int gate) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts fetches that have entered, finished ones included. Asking about an unused gate
        // adds a zero entry.
        return started_[gate];
    }
    int waiting() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Falls when a woken fetch has the mutex again, not at the moment of release, so a test
        // should wait for the change.
        return waiting_;
    }
    int maxWaiting() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return maxWaiting_;
    }

private:
    bool wait(int gate, NewsSnapshot &out, LateText *error) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++started_[gate];
        ++waiting_;
        // The peak shows how many fetches were held at the same time.
        maxWaiting_ = std::max(maxWaiting_, waiting_);
        // There is no time limit: without a permit or releaseAll the calling thread stays here.
        // The mutex is given up while it sleeps.
        opened_.wait(lock, [this, gate] { return open_ || permits_[gate] > 0; });
        if (!open_) {
            --permits_[gate];
        }
        --waiting_;
        // A gate without an answer succeeds with 5 items.
        const bool ok = ok_.count(gate) ? ok_[gate] : true;
        if (!ok) {
            if (error) {
                *error = QStringLiteral("gate %1 failed").arg(gate);
            }
            // A failed fetch leaves `out` untouched.
            return false;
        }
        const QString source = newsSourceKey(id_);
        // Titles tell the gates apart: board 0 gives "board0 1", "board0 2", while the feed uses
        // its source key as prefix.
        out = items(source, gate < 0 ? source : QStringLiteral("board%1").arg(gate), count_.count(gate) ? count_[gate] : 5);
        return true;
    }

    NewsSourceId id_;
    // The provider's fetch methods are const, yet they count and wait, hence the mutable state.
    mutable std::mutex mutex_;
    mutable std::condition_variable opened_;
    mutable std::map<int, int> permits_;
    mutable std::map<int, int> started_;
    mutable std::map<int, bool> ok_;
    mutable std::map<int, int> count_;
    mutable int waiting_ = 0;
    mutable int maxWaiting_ = 0;
    mutable bool open_ = false;
};

} // namespace newsgate
