/*
 * Supplies news from either a single feed or a set of hot-search boards, using memory, the disk
 * cache and worker threads. Boards wait in a queue that pumpBoards() empties a few at a time;
 * onBoardResult() stores each result and pumps again. Feeds go through refresh() and
 * onSourceResult(), one fetch at a time. Workers use copied values and post their results back, so
 * the service's state changes on the GUI thread, and request numbers tell which results still
 * count. Both paths share one failure count for retries.
 */
#include "dovrel/widgets/news/DVNewsService.h"

#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/WidgetPost.h"
#include "dovrel/widgets/WidgetRetry.h"
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/news/NewsCache.h"
#include "dovrel/widgets/news/NewsProvider.h"

#include <QTimer>

#include <algorithm>

namespace {

bool validBoard(int board)
{
    return board >= 0 && board < DVNewsService::kBoardCount;
}

// The board's list, or the first feed's in place of a failing realtime board.
bool fetchBoardWithFallback(int board, NewsSnapshot &out, LateText &error, bool &fallback)
{
    fallback = false;
    INewsProvider *hot = newsProviderFor(NewsSourceBaiduHot);
    bool ok = hot && hot->supportsBoards() && hot->fetchBoard(NewsBoardId(board), out, &error);
    if (!ok && board == NewsBoardRealtime) {
        NewsSnapshot feed;
        // The feed's own error is dropped, so when both fail the board's message is the one
        // reported.
        LateText feedError;
        if (newsProviderFor(NewsSourceIthome)->fetch(feed, &feedError)) {
            out = feed;
            error.clear();
            ok = true;
            fallback = true;
        }
    }
    if (!ok && error.isEmpty()) {
        error = LateText::translated("News", QT_TRANSLATE_NOOP("News", "资讯获取失败"));
    }
    return ok;
}

} // namespace

DVNewsService::DVNewsService(QObject *parent)
    : QObject(parent), timer_(new QTimer(this)), alive_(std::make_shared<std::atomic<bool>>(true))
{
    registerNewsMetaTypes();
    connect(timer_, &QTimer::timeout, this, &DVNewsService::onTimer);
}

DVNewsService::~DVNewsService()
{
    // Workers and queued results hold their own reference to the flag, so it outlives the service
    // and tells them not to call back.
    alive_->exchange(false);
    alive_.reset();
}

QString DVNewsService::boardCacheKey(int board)
{
    const QString key = validBoard(board) ? newsBoardKey(NewsBoardId(board)) : QString();
    return newsSourceKey(NewsSourceBaiduHot) + QLatin1Char('_') + key;
}

QString DVNewsService::feedCacheKey(int source)
{
    return source == NewsSourceIthome || source == NewsSourceSspai ? newsSourceKey(NewsSourceId(source)) : QString();
}

bool DVNewsService::usable(const NewsSnapshot &snapshot)
{
    return snapshot.fetched_time > 0 && !snapshot.items.isEmpty();
}

bool DVNewsService::stale(const NewsSnapshot &snapshot)
{
    // A fetch time in the future, as after the clock is set back, gives age 0 and counts as fresh.
    // An age of exactly kStaleSeconds is already stale.
    const std::int64_t age = std::max<std::int64_t>(0, widgetNowSecs() - snapshot.fetched_time);
    return age >= kStaleSeconds;
}

const NewsSnapshot &DVNewsService::boardSnapshot(NewsBoardId board) const
{
    static const NewsSnapshot kEmpty;
    return validBoard(board) ? boards_[board] : kEmpty;
}

// `board` must be valid, as it is used as an index unchecked. The key comparison matters because
// onBoardResult() gives the board's key to its own list but not to a feed standing in for it.
bool DVNewsService::freshBoardInMemory(int board) const
{
    const NewsSnapshot &s = boards_[board];
    return usable(s) && s.cache_key == boardCacheKey(board) && !stale(s);
}

void DVNewsService::setSource(NewsSourceId source)
{
    // Choosing the same source again does nothing while it has data or a fetch is running; with
    // neither, it starts another load.
    if (source == source_ && (usable(current_) || loading_ || inFlight_ > 0)) {
        return;
    }
    source_ = source;
    current_ = NewsSnapshot();
    usedFallback_ = false;
    pending_.clear();
    // A source fetch still running belongs to the old source: its result is dropped.
    ++requestCounter_;
    // Without this, refresh() would return early because of the abandoned fetch. Board fetches
    // already running are kept, and their results still fill boards_.
    loading_ = false;
    if (source_ != NewsSourceBaiduHot) {
        NewsSnapshot cached;
        if (loadNewsCache(feedCacheKey(source_), cached)) {
            // The cached list is shown at once even when stale; the refresh that follows replaces
            // it.
            current_ = cached;
            emit sigUpdated(current_);
            if (cached.fetched_time > 0 && stale(cached)) {
                refresh();
            }
        } else {
            refresh();
        }
        return;
    }
    current_ = validBoard(board_) ? boards_[board_] : NewsSnapshot();
    emit sigBoardUpdated(board_, current_);
    loadBoard(board_, false);
}

void DVNewsService::setBoard(NewsBoardId board)
{
    if (!validBoard(board) || board == board_) {
        return;
    }
    board_ = board;
    usedFallback_ = false;
    // While a feed is selected the board is just remembered; setSource() loads it on the way back
    // to the boards.
    if (source_ != NewsSourceBaiduHot) {
        return;
    }
    current_ = boards_[board];
    if (usable(current_)) {
        emit sigBoardUpdated(board, current_);
    }
    loadBoard(board, false);
}

// Tries fresh memory first, then a fresh disk cache, and otherwise queues a download at the front.
// A stale cached board is not published.
void DVNewsService::showBoardFromMemoryOrCache(int board)
{
    if (freshBoardInMemory(board)) {
        publishBoard(board, boards_[board]);
        return;
    }
    NewsSnapshot cached;
    if (!loadNewsCache(boardCacheKey(board), cached) || (cached.fetched_time > 0 && stale(cached))) {
        enqueueBoard(NewsBoardId(board), true);
        return;
    }
    // These fields are set again so that freshBoardInMemory() recognises the cached copy next
    // time.
    cached.cache_key = boardCacheKey(board);
    cached.board = NewsBoardId(board);
    publishBoard(board, cached);
}

void DVNewsService::loadBoard(NewsBoardId board, bool force)
{
    if (force) {
        enqueueBoard(board, true);
        return;
    }
    if (validBoard(board)) {
        showBoardFromMemoryOrCache(board);
    }
}

// A board is queued at most once and not while it is being fetched. Asking again moves it: with 2
// and 4 waiting, board 4 at the front gives 4, 2.
void DVNewsService::enqueueBoard(NewsBoardId board, bool front)
{
    if (!validBoard(board) || boardBusy_[board]) {
        return;
    }
    const auto it = std::find(pending_.begin(), pending_.end(), int(board));
    if (it != pending_.end()) {
        pending_.erase(it);
    }
    if (front) {
        pending_.push_front(board);
    } else {
        pending_.push_back(board);
    }
    pumpBoards();
}

// Starts queued boards until the limit is reached. Each start takes a slot in inFlight_ and marks
// its board busy; onBoardResult() must undo both, or the queue would stall.
void DVNewsService::pumpBoards()
{
    while (inFlight_ < kMaxBoardsInFlight && !pending_.empty()) {
        const int board = pending_.front();
        pending_.pop_front();
        if (boardBusy_[board]) {
            continue;
        }
        boardBusy_[board] = true;
        ++inFlight_;
        const int requestId = ++boardRequest_[board];
        emit sigBoardLoading(NewsBoardId(board));
        const QPointer<DVNewsService> self(this);
        const std::shared_ptr<std::atomic<bool>> alive = alive_;
        // The pointer to the service is just carried along by the worker; it is followed on the
        // GUI thread, after the alive check.
        const bool started = startWidgetThread([self, alive, board, requestId]() {
            NewsSnapshot snapshot;
            LateText error;
            bool fallback = false;
            const bool ok = fetchBoardWithFallback(board, snapshot, error, fallback);
            postWidgetResult(alive, self, [=](DVNewsService *service) {
                service->onBoardResult(board, requestId, ok, snapshot, error, fallback);
            });
        });
        // No result will arrive for a refused thread, so its slot is given back here. The queue is
        // dropped because the book refuses new threads once stopped.
        if (!started) {
            boardBusy_[board] = false;
            --inFlight_;
            pending_.clear();
            return;
        }
    }
}

void DVNewsService::onBoardResult(int board, int requestId, bool ok, const NewsSnapshot &snapshot,
                                  const LateText &error, bool fallback)
{
    // The slot is freed before the result is judged, so a failed or outdated one also makes room
    // for the pump at the end.
    inFlight_ = std::max(0, inFlight_ - 1);
    boardBusy_[board] = false;
    if (requestId == boardRequest_[board]) {
        if (ok && usable(snapshot)) {
            usedFallback_ = fallback;
            failures_ = 0;
            NewsSnapshot copy = snapshot;
            copy.board = NewsBoardId(board);
            copy.version = NewsSnapshot::kVersion;
            if (!fallback) {
                copy.cache_key = boardCacheKey(board);
                saveNewsCache(copy);
            }
            publishBoard(board, copy);
            // One board's success queues the others that are not fresh at the back, so they are
            // fetched in advance without delaying a board the user picks.
            if (source_ == NewsSourceBaiduHot) {
                for (int other = 0; other < kBoardCount; ++other) {
                    if (other != board_ && !freshBoardInMemory(other)) {
                        enqueueBoard(NewsBoardId(other), false);
                    }
                }
            }
        } else if (board == board_) {
            // Failures of background boards are not reported or counted; just the chosen board
            // triggers the message and the retry.
            ++failures_;
            emit sigFailed(error);
            scheduleRetry();
        }
    }
    pumpBoards();
}

void DVNewsService::publishBoard(int board, const NewsSnapshot &snapshot)
{
    if (!validBoard(board)) {
        return;
    }
    // Background boards are stored and signalled too, so receivers of sigBoardUpdated must look at
    // its board argument; current_ follows the chosen board alone.
    boards_[board] = snapshot;
    if (source_ == NewsSourceBaiduHot && board == board_) {
        current_ = snapshot;
    }
    emit sigBoardUpdated(NewsBoardId(board), snapshot);
}

void DVNewsService::refresh()
{
    if (loading_) {
        return;
    }
    loading_ = true;
    emit sigLoading();
    const quint32 requestId = ++requestCounter_;
    const QPointer<DVNewsService> self(this);
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    // Copied because source_ may change while the worker runs.
    const NewsSourceId source = source_;
    const bool started = startWidgetThread([self, alive, source, requestId]() {
        NewsSnapshot snapshot;
        LateText error;
        bool fallback = false;
        const bool ok = fetchNewsSource(source, snapshot, &error, &fallback);
        if (!ok && error.isEmpty()) {
            error = LateText::translated("DVNewsService", QT_TRANSLATE_NOOP("DVNewsService", "资讯获取失败"));
        }
        postWidgetResult(alive, self, [=](DVNewsService *service) {
            service->onSourceResult(requestId, ok, snapshot, error, fallback);
        });
    });
    if (!started) {
        loading_ = false;
    }
}

void DVNewsService::onSourceResult(quint32 requestId, bool ok, const NewsSnapshot &snapshot, const LateText &error,
                                   bool fallback)
{
    // The counter has moved on, so loading_ may belong to a newer fetch and is left alone.
    if (requestId != requestCounter_.load()) {
        return;
    }
    loading_ = false;
    if (!ok || !usable(snapshot)) {
        ++failures_;
        emit sigFailed(error);
        scheduleRetry();
        return;
    }
    failures_ = 0;
    usedFallback_ = fallback;
    current_ = snapshot;
    // The key comes from the snapshot's source and not from source_, since a fallback may have
    // supplied the list.
    current_.cache_key = current_.source;
    saveNewsCache(current_);
    emit sigUpdated(current_);
}

void DVNewsService::scheduleRetry()
{
    // The delay grows with failures_. The action reads the selection when the timer fires, so it
    // reloads whatever source and board are chosen by then.
    if (failures_ > 0) {
        scheduleWidgetRetry(this, failures_, [this] { reload(true); });
    }
}

// With `force`, a board goes to the front of the queue and a feed is fetched even if its data is
// fresh.
void DVNewsService::reload(bool force)
{
    if (source_ == NewsSourceBaiduHot) {
        loadBoard(board_, force);
        return;
    }
    if (!force && usable(current_) && !stale(current_)) {
        return;
    }
    refresh();
}

void DVNewsService::start()
{
    // An active timer is left running, so a repeated start() does not postpone the next refresh.
    if (refreshMinutes_ > 0 && !timer_->isActive()) {
        timer_->start(refreshMinutes_ * 60000);
    }
    if (source_ != NewsSourceBaiduHot) {
        if (!usable(current_) || stale(current_)) {
            refresh();
        }
        return;
    }
    if (validBoard(board_)) {
        showBoardFromMemoryOrCache(board_);
    }
}

void DVNewsService::setRefreshMinutes(int minutes)
{
    refreshMinutes_ = minutes;
    // A running timer starts over with the new interval; a stopped one picks it up in start().
    if (timer_->isActive() && minutes > 0) {
        timer_->start(minutes * 60000);
    }
}

void DVNewsService::stopRefreshTimer()
{
    timer_->stop();
}

void DVNewsService::clearPendingBoards()
{
    // Fetches already running are not affected and still deliver their results.
    pending_.clear();
}

// The timer skips the freshness checks: it fetches the feed or puts the chosen board at the front
// of the queue.
void DVNewsService::onTimer()
{
    if (source_ != NewsSourceBaiduHot) {
        refresh();
    } else {
        enqueueBoard(board_, true);
    }
}
