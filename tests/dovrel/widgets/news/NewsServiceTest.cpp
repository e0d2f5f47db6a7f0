#include "dovrel/core/data/DataRoot.h"
#include "dovrel/widgets/WidgetRetry.h"
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/news/DVNewsService.h"
#include "dovrel/widgets/news/NewsCache.h"
#include "WidgetTestClock.h"
#include "news/NewsGateProviders.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace {

using newsgate::GateNewsProvider;
using widgettest::kMay1At1420;

// Global because the recorder is a plain function pointer and cannot carry the fixture with it.
// SetUp empties it, so a test sees its own delays.
std::vector<int> g_newsRetryDelays;

void recordNewsRetry(int delaySeconds)
{
    g_newsRetryDelays.push_back(delaySeconds);
}

class NewsServiceTest : public widgettest::ClockedTest {
protected:
    // The meta types must be registered before a spy records a signal carrying a snapshot or
    // board, and the gates must be in place before a service is made, or it would reach the real
    // providers.
    void SetUp() override
    {
        ClockedTest::SetUp();
        resetDataRootCacheForTest();
        registerNewsMetaTypes();
        setNewsProvider(NewsSourceBaiduHot, &hot);
        setNewsProvider(NewsSourceIthome, &ithome);
        setNewsProvider(NewsSourceSspai, &sspai);
        g_newsRetryDelays.clear();
        widgetretry_detail::setRecorder(&recordNewsRetry);
    }
    // The order matters: the gates open so that blocked workers can end, then the threads are
    // awaited, then results still queued are delivered. After that the providers can be taken out,
    // since the gates are members of the fixture and die with it.
    void TearDown() override
    {
        hot.releaseAll();
        ithome.releaseAll();
        sspai.releaseAll();
        ASSERT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }));
        QCoreApplication::processEvents();
        for (NewsSourceId id : {NewsSourceBaiduHot, NewsSourceIthome, NewsSourceSspai}) {
            setNewsProvider(id, nullptr);
        }
        widgetretry_detail::setRecorder(nullptr);
        ClockedTest::TearDown();
    }
    // Saves a cache of `count` items for a key, `age` seconds old.
    static void cacheFor(const QString &key, const QString &source, std::int64_t age)
    {
        // The age is counted back from the fixed clock, so an age of 599 is exact however long the
        // test runs. The assertion below leaves only this helper on failure, not the calling test.
        NewsSnapshot s = newsgate::items(source, QStringLiteral("cached"), 4);
        s.fetched_time = kMay1At1420 - age;
        s.cache_key = key;
        ASSERT_TRUE(saveNewsCache(s));
    }

    GateNewsProvider hot{NewsSourceBaiduHot};
    GateNewsProvider ithome{NewsSourceIthome};
    GateNewsProvider sspai{NewsSourceSspai};
};

// Follows the queue through its limit of two fetches, a request repeated while queued, one
// repeated while running, and the refill after a success.
TEST_F(NewsServiceTest, BoardQueueRunsTwoAtATimeAndReordersRequests)
{
    DVNewsService service;
    QSignalSpy loading(&service, &DVNewsService::sigBoardLoading);
    service.setSource(NewsSourceBaiduHot);
    ASSERT_EQ(service.boardsInFlight(), 1); // the shown board, at once
    // The realtime board holds the first slot and sports takes the second, so game and novel have
    // to queue in the order asked.
    service.enqueueBoard(NewsBoardSports, false);
    service.enqueueBoard(NewsBoardGame, false);
    service.enqueueBoard(NewsBoardNovel, false);
    EXPECT_EQ(service.boardsInFlight(), 2);
    EXPECT_EQ(service.pendingBoards(), (std::deque<int>{NewsBoardGame, NewsBoardNovel}));
    service.enqueueBoard(NewsBoardNovel, true); // asked again: to the front
    EXPECT_EQ(service.pendingBoards(), (std::deque<int>{NewsBoardNovel, NewsBoardGame}));
    service.enqueueBoard(NewsBoardSports, true); // busy: not queued twice
    service.enqueueBoard(NewsBoardRealtime, false);
    EXPECT_EQ(service.pendingBoards(), (std::deque<int>{NewsBoardNovel, NewsBoardGame}));
    // Both workers must have reached the gate before one is let go; the counts above only say that
    // the service has started them.
    ASSERT_TRUE(dvtest::waitWithEvents([this] { return hot.waiting() == 2; }));

    hot.release(NewsBoardSports);
    ASSERT_TRUE(dvtest::waitWithEvents([&service] { return service.boardSnapshot(NewsBoardSports).hasData(); }));
    // The freed slot went to the front board; then every other board without a
    // fresh list was queued at the back, in board order.
    EXPECT_EQ(service.boardsInFlight(), 2);
    EXPECT_TRUE(dvtest::waitWithEvents([this] { return hot.started(NewsBoardNovel) == 1; }));
    // Novel has left the queue for the free slot. Game was next in line but now stands behind
    // entertainment: queuing it again moved its entry to the back instead of adding a second one.
    EXPECT_EQ(service.pendingBoards(),
              (std::deque<int>{NewsBoardFinance, NewsBoardLivelihood, NewsBoardEntertainment, NewsBoardGame,
                               NewsBoardCar}));
    // Five of these boards are still queued, so the test relies on a release being kept for a
    // fetch that starts later.
    for (int board = 0; board < 8; ++board) {
        hot.release(board);
        hot.release(board);
    }
    ASSERT_TRUE(dvtest::waitWithEvents([&service] { return service.boardsInFlight() == 0 && service.pendingBoards().empty(); }));
    // The highest number of fetches seen at the gate at one time, which checks the limit over the
    // whole run and not just at the moments looked at above.
    EXPECT_LE(hot.maxWaiting(), 2);
    for (int board = 0; board < 8; ++board) {
        EXPECT_TRUE(service.boardSnapshot(NewsBoardId(board)).hasData()) << board;
        EXPECT_EQ(service.boardSnapshot(NewsBoardId(board)).cache_key, DVNewsService::boardCacheKey(board));
    }
    EXPECT_EQ(service.currentSnapshot().items.first().title, QStringLiteral("board0 1"));
    // One signal for each of the eight boards: neither the repeated requests nor the refill
    // fetched a board twice.
    EXPECT_EQ(loading.count(), 8);
}

TEST_F(NewsServiceTest, RealtimeFallbackIsShownFlaggedAndNotCached)
{
    // Makes the gate answer this board with a failure once it is released.
    hot.answer(NewsBoardRealtime, false);
    DVNewsService service;
    QSignalSpy failed(&service, &DVNewsService::sigFailed);
    service.setSource(NewsSourceBaiduHot);
    hot.release(NewsBoardRealtime);
    // Feeds have no boards, and their single fetch goes by the number -1.
    ithome.release(-1);
    ASSERT_TRUE(dvtest::waitWithEvents([&service] { return service.currentSnapshot().hasData(); }));
    EXPECT_TRUE(service.usedFallback());
    EXPECT_EQ(service.currentSnapshot().source, QStringLiteral("ithome"));
    EXPECT_EQ(failed.count(), 0);
    // The list came from the feed. Saved under the board's key it would be shown after the next
    // start as the realtime board itself.
    EXPECT_FALSE(QFile::exists(newsCachePath(DVNewsService::boardCacheKey(NewsBoardRealtime))));

    // Another board has no fallback: its failure, while shown, is reported and retried.
    hot.answer(NewsBoardFinance, false);
    service.setBoard(NewsBoardFinance);
    hot.release(NewsBoardFinance);
    ASSERT_TRUE(dvtest::waitWithEvents([&failed] { return failed.count() == 1; }));
    // The text carries the number of the board, 1 for finance, so it shows whose failure was
    // reported.
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("gate 1 failed"));
    // One entry of 30 seconds: the first failure asks for the shortest wait seen here, and the
    // realtime failure before it, covered by the feed, asked for none.
    EXPECT_EQ(g_newsRetryDelays, std::vector<int>{30});
}

TEST_F(NewsServiceTest, BoardCacheAgeDecidesWhetherToFetch)
{
    struct Case {
        std::int64_t age;
        bool fetches;
    };
    // The limit is ten minutes: at 599 seconds the cache still counts as fresh, at 600 it is
    // fetched again.
    for (const Case &c : {Case{599, false}, Case{600, true}}) {
        cacheFor(DVNewsService::boardCacheKey(NewsBoardCar), QStringLiteral("baidu-hot"), c.age);
        // Counted before the board is chosen: a fetch may start on its own thread at once.
        const int before = hot.started(NewsBoardCar);
        DVNewsService service;
        QSignalSpy updated(&service, &DVNewsService::sigBoardUpdated);
        // The board is chosen before the source, so that setSource looks at the cache of this
        // board. The other way round it would first start the realtime board, and the count of
        // running fetches would not tell the two cases apart.
        service.setBoard(NewsBoardCar);
        ASSERT_GE(updated.count(), 0);
        service.setSource(NewsSourceBaiduHot);
        EXPECT_EQ(service.boardsInFlight(), c.fetches ? 1 : 0) << c.age;
        EXPECT_EQ(service.currentSnapshot().hasData(), !c.fetches) << c.age; // a stale cache is not shown
        hot.releaseAll(); // also the other boards queued after a success
        ASSERT_TRUE(dvtest::waitWithEvents([&service] { return service.boardsInFlight() == 0 && service.pendingBoards().empty(); }));
        // The gate provider lives through both passes, so only the difference belongs to this one.
        EXPECT_EQ(hot.started(NewsBoardCar) - before, c.fetches ? 1 : 0);
    }
}

TEST_F(NewsServiceTest, BoardSwitchRulesAndSourceZeroAnnouncement)
{
    cacheFor(DVNewsService::feedCacheKey(NewsSourceIthome), QStringLiteral("ithome"), 10);
    DVNewsService service;
    QSignalSpy boardUpdated(&service, &DVNewsService::sigBoardUpdated);
    QSignalSpy updated(&service, &DVNewsService::sigUpdated);
    service.setSource(NewsSourceIthome);
    ASSERT_EQ(updated.count(), 1); // the fresh cache, no fetch
    EXPECT_FALSE(service.isLoading());
    // 8 and -1 lie outside the eight boards and are ignored; 0 is the board already chosen.
    for (int board : {8, -1, 0}) {
        service.setBoard(NewsBoardId(board));
    }
    EXPECT_EQ(service.currentBoard(), NewsBoardRealtime);
    service.setBoard(NewsBoardGame); // remembered while a feed is shown
    EXPECT_EQ(boardUpdated.count(), 0);
    EXPECT_EQ(service.boardsInFlight(), 0);
    EXPECT_EQ(service.currentSnapshot().source, QStringLiteral("ithome"));

    service.setSource(NewsSourceBaiduHot);
    ASSERT_EQ(boardUpdated.count(), 1); // at once, with the empty list
    EXPECT_EQ(boardUpdated.at(0).at(0).value<NewsBoardId>(), NewsBoardGame);
    // Game has no cache, so the announcement carries an empty snapshot. The window can clear the
    // old feed at once instead of leaving it under the new source.
    EXPECT_FALSE(boardUpdated.at(0).at(1).value<NewsSnapshot>().hasData());
    EXPECT_EQ(service.boardsInFlight(), 1);
    service.setSource(NewsSourceBaiduHot); // the same source with a board in flight
    EXPECT_EQ(boardUpdated.count(), 1);
}

TEST_F(NewsServiceTest, HiddenBoardFailureIsSilent)
{
    hot.answer(NewsBoardSports, false);
    DVNewsService service;
    QSignalSpy failed(&service, &DVNewsService::sigFailed);
    service.setSource(NewsSourceBaiduHot);
    service.enqueueBoard(NewsBoardSports, false);
    hot.release(NewsBoardSports);
    // One board left in flight means that sports has ended while the shown realtime board still
    // waits at its gate.
    ASSERT_TRUE(dvtest::waitWithEvents([&service] { return service.boardsInFlight() == 1; }));
    // Gives a signal still in the queue the chance to arrive; without this the zero counts below
    // could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 0);
    // A hidden board must not count as a failure of the shown one either, or it would lengthen the
    // wait before the next retry.
    EXPECT_EQ(service.failureCount(), 0);
    EXPECT_TRUE(g_newsRetryDelays.empty());
}

TEST_F(NewsServiceTest, SourceSwitchDuringAFetchDropsItsResult)
{
    DVNewsService service;
    QSignalSpy updated(&service, &DVNewsService::sigUpdated);
    service.setSource(NewsSourceIthome);
    ASSERT_TRUE(service.isLoading());
    // The worker must be inside the fetch when the source changes; otherwise the test would not
    // cover a result that comes in late.
    ASSERT_TRUE(dvtest::waitWithEvents([this] { return ithome.started(-1) == 1; }));
    service.setSource(NewsSourceSspai);
    ASSERT_TRUE(service.isLoading()); // its own fetch started at once
    ithome.release(-1);
    sspai.release(-1);
    // Waits for both threads, including the one whose result is no longer wanted, and not just for
    // the service to stop loading.
    ASSERT_TRUE(dvtest::waitWithEvents([&service] { return !service.isLoading() && widgetThreadCount() == 0; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.at(0).at(0).value<NewsSnapshot>().source, QStringLiteral("sspai"));
    EXPECT_EQ(service.currentSnapshot().cache_key, QStringLiteral("sspai"));
    NewsSnapshot cached;
    EXPECT_TRUE(loadNewsCache(QStringLiteral("sspai"), cached));
    // The late result is dropped before the cache too, so no file was written for the source that
    // was left.
    EXPECT_FALSE(loadNewsCache(QStringLiteral("ithome"), cached));
}

TEST_F(NewsServiceTest, FeedFailureRetriesWithForceAndFallsBackForTheSecondFeed)
{
    sspai.answer(-1, false);
    DVNewsService service;
    QSignalSpy updated(&service, &DVNewsService::sigUpdated);
    service.setSource(NewsSourceSspai);
    sspai.release(-1);
    ithome.release(-1);
    ASSERT_TRUE(dvtest::waitWithEvents([&updated] { return updated.count() == 1; }));
    EXPECT_TRUE(service.usedFallback());
    EXPECT_EQ(service.currentSnapshot().source, QStringLiteral("ithome"));

    ithome.answer(-1, false);
    QSignalSpy failed(&service, &DVNewsService::sigFailed);
    service.reload(true);
    // Each fetch needs its own release: the forced reload asks the second feed again and then the
    // first.
    sspai.release(-1);
    ithome.release(-1);
    ASSERT_TRUE(dvtest::waitWithEvents([&failed] { return failed.count() == 1; }));
    EXPECT_EQ(service.currentSnapshot().source, QStringLiteral("ithome")); // the last list stays
    // One delay in all: the first round ended with a list from the fallback and so asked for no
    // retry.
    EXPECT_EQ(g_newsRetryDelays, std::vector<int>{30});
}

} // namespace
