#pragma once
// Keeps the news widget's list up to date: one source at a time, the hot-search
// source with eight boards (each kept in memory and in its cache file, fetched
// through a queue with at most two at a time), the feeds through one source
// fetch. A failing source or realtime board falls back to the first feed,
// whose list is shown but never cached under the board. Failures retry after
// 30 s, doubling up to 5 minutes. GUI thread.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/news/NewsRecords.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <deque>
#include <memory>

class QTimer;

class DVNewsService : public QObject {
    Q_OBJECT
public:
    static constexpr int kBoardCount = 8;
    static constexpr int kMaxBoardsInFlight = 2;
    static constexpr std::int64_t kStaleSeconds = 600;

    explicit DVNewsService(QObject *parent = nullptr);
    ~DVNewsService() override;

    void setSource(NewsSourceId source);
    void setBoard(NewsBoardId board);
    void refresh();
    void reload(bool force);
    void start();
    void loadBoard(NewsBoardId board, bool force);
    void enqueueBoard(NewsBoardId board, bool front);
    void setRefreshMinutes(int minutes);
    void stopRefreshTimer();
    void clearPendingBoards();

    NewsSourceId currentSource() const { return source_; }
    NewsBoardId currentBoard() const { return board_; }
    const NewsSnapshot &currentSnapshot() const { return current_; }
    bool usedFallback() const { return usedFallback_; }
    bool isLoading() const { return loading_; }
    int failureCount() const { return failures_; }
    int boardsInFlight() const { return inFlight_; }
    const std::deque<int> &pendingBoards() const { return pending_; }
    const NewsSnapshot &boardSnapshot(NewsBoardId board) const;
    QTimer *refreshTimer() const { return timer_; }

    // "baidu-hot_<board key>"; "ithome" / "sspai" for the feeds.
    static QString boardCacheKey(int board);
    static QString feedCacheKey(int source);
    static bool usable(const NewsSnapshot &snapshot);
    static bool stale(const NewsSnapshot &snapshot);

signals:
    void sigLoading();
    void sigUpdated(const NewsSnapshot &snapshot);
    void sigBoardUpdated(NewsBoardId board, const NewsSnapshot &snapshot);
    void sigBoardLoading(NewsBoardId board);
    void sigFailed(const LateText &error);

private:
    void pumpBoards();
    void publishBoard(int board, const NewsSnapshot &snapshot);
    void scheduleRetry();
    void showBoardFromMemoryOrCache(int board);
    void onBoardResult(int board, int requestId, bool ok, const NewsSnapshot &snapshot, const LateText &error,
                       bool fallback);
    void onSourceResult(quint32 requestId, bool ok, const NewsSnapshot &snapshot, const LateText &error,
                        bool fallback);
    void onTimer();
    bool freshBoardInMemory(int board) const;

    NewsSourceId source_ = NewsSourceBaiduHot;
    NewsBoardId board_ = NewsBoardRealtime;
    NewsSnapshot current_;
    std::array<NewsSnapshot, kBoardCount> boards_;
    std::array<int, kBoardCount> boardRequest_{};
    std::array<bool, kBoardCount> boardBusy_{};
    std::deque<int> pending_;
    int inFlight_ = 0;
    QTimer *timer_ = nullptr;
    int refreshMinutes_ = 30;
    int failures_ = 0;
    bool loading_ = false;
    bool usedFallback_ = false;
    std::atomic<quint32> requestCounter_{0};
    std::shared_ptr<std::atomic<bool>> alive_;
};
