// The news providers against a loopback server standing in for the board
// service and the two feeds: the board interface and page, download error
// texts, the user agent, feeds, and the fallback to the first feed.
#include "dovrel/widgets/news/BaiduHotProvider.h"
#include "dovrel/widgets/news/NewsProvider.h"
#include "dovrel/widgets/news/RssProvider.h"

#include "NewsFixtures.h"
#include "WidgetTestClock.h"
#include "RoutedServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace newsfixture;

namespace {

using widgettest::kClosedPort;

// Points the three news sources at one server on this machine whose answers a test can replace
// path by path. Requests are recorded, so a test can check which addresses were asked for and in
// what order.
class NewsSourcesServerTest : public widgettest::ClockedTest {
protected:
    void SetUp() override
    {
        ClockedTest::SetUp();
        // A proxy set in the environment would otherwise receive the requests meant for the local
        // server.
        widgettest::RoutedServer::bypassProxies(env());
        // The interface and the page carry boards of different size, five items against two, so
        // the number of items tells which one a result came from.
        server_ = std::make_unique<widgettest::RoutedServer>(std::map<std::string, std::pair<int, std::string>>{
            {"/api/board", {200, boardJson()}},
            {"/board", {200, boardPage(boardJson(1, 1))}},
            {"/rss/", {200, rssFeed()}},
            {"/feed", {200, atomFeed()}},
        });
        for (const char *var : {"DOVREL_NEWS_HOT_URL", "DOVREL_NEWS_ITHOME_URL", "DOVREL_NEWS_SSPAI_URL"}) {
            // The three sources share one base address; the paths that the providers add to it
            // keep them apart.
            env().setVar(var, server_->url("/"));
        }
    }
    void TearDown() override
    {
        // The server goes before the base class puts the environment back.
        server_.reset();
        ClockedTest::TearDown();
    }
    // Replaces the answer for a path, so a test can break a source that worked a moment before.
    void route(const std::string &path, int status, const std::string &body) { server_->route(path, status, body); }
    std::vector<std::string> targets() const { return server_->targets(); }

    std::unique_ptr<widgettest::RoutedServer> server_;
};

} // namespace

TEST_F(NewsSourcesServerTest, BoardInterfaceAnswers)
{
    NewsSnapshot s;
    ASSERT_TRUE(newsProviderFor(NewsSourceBaiduHot)->fetchBoard(NewsBoardEntertainment, s, nullptr));
    EXPECT_EQ(s.items.size(), 5);
    EXPECT_EQ(s.source, "baidu-hot");
    EXPECT_EQ(s.board, NewsBoardEntertainment);
    EXPECT_EQ(s.fetched_time, widgettest::kMay1At1420);
    // The provider leaves the cache key empty, since naming the cache is left to the caller.
    EXPECT_TRUE(s.cache_key.isEmpty());
    EXPECT_EQ(s.version, 3);
    // The board goes out by its key from the table, not by its number, and exactly one request is
    // made when the interface answers.
    EXPECT_EQ(targets(), std::vector<std::string>{"/api/board?platform=pc&tab=new_entertainment"});
    const dvtest::HttpRequest request = server_->requests().front();
    EXPECT_EQ(request.headers.at("user-agent"), kNewsUserAgent);
    EXPECT_EQ(request.headers.count("referer"), 0u);

    // fetch is the realtime board.
    ASSERT_TRUE(newsProviderFor(NewsSourceBaiduHot)->fetch(s, nullptr));
    EXPECT_EQ(targets().back(), "/api/board?platform=pc&tab=realtime");
    EXPECT_TRUE(newsProviderFor(NewsSourceBaiduHot)->supportsBoards());
    EXPECT_FALSE(newsProviderFor(NewsSourceIthome)->supportsBoards());
    // A feed has no boards, so asking it for one fails without a download being needed; the error
    // target may be null.
    EXPECT_FALSE(newsProviderFor(NewsSourceIthome)->fetchBoard(NewsBoardCar, s, nullptr));
}

TEST_F(NewsSourcesServerTest, BoardPageStandsInForTheInterface)
{
    // The page is asked both when the interface gives an error status and when it answers 200 with
    // a body that cannot be read as a board.
    for (const auto &failure : std::vector<std::pair<int, std::string>>{{500, ""}, {200, "<html>changed</html>"}}) {
        route("/api/board", failure.first, failure.second);
        NewsSnapshot s;
        ASSERT_TRUE(newsProviderFor(NewsSourceBaiduHot)->fetchBoard(NewsBoardSports, s, nullptr));
        EXPECT_EQ(s.items.size(), 2);
        EXPECT_EQ(targets().back(), "/board?tab=sports");
    }
}

TEST_F(NewsSourcesServerTest, BothBoardWaysFailingGiveThePagesText)
{
    struct Case {
        int apiStatus;
        int pageStatus;
        std::string pageBody;
        QString error;
    };
    // The page is tried last, so its text is the one reported: with 500 from the interface and 404
    // from the page the user reads 404. A page that loads but holds no data gives a text of its
    // own.
    const Case cases[] = {
        {500, 404, "", QStringLiteral("服务器返回错误(404)")},
        {404, 200, "<html>no data</html>", QStringLiteral("热搜页面结构已变化")},
        {200, 503, "", QStringLiteral("服务器返回错误(503)")},
    };
    for (const Case &c : cases) {
        // With status 200 the body is an empty object: valid JSON but no board, so the page still
        // has to be asked.
        route("/api/board", c.apiStatus, c.apiStatus == 200 ? "{}" : "");
        route("/board", c.pageStatus, c.pageBody);
        NewsSnapshot s;
        // A mark that must survive, showing that a failed fetch leaves the caller's snapshot
        // alone.
        s.source = QStringLiteral("kept");
        LateText error;
        EXPECT_FALSE(newsProviderFor(NewsSourceBaiduHot)->fetchBoard(NewsBoardGame, s, &error));
        EXPECT_EQ(error.text(), c.error);
        EXPECT_EQ(s.source, "kept");
    }
}

TEST_F(NewsSourcesServerTest, DownloadTexts)
{
    std::string body;
    LateText error;
    route("/x", 404, "missing");
    EXPECT_FALSE(newsHttpGet(server_->url("/x"), body, &error));
    EXPECT_EQ(error.text(), QStringLiteral("服务器返回错误(404)"));
    route("/x", 302, "");
    EXPECT_FALSE(newsHttpGet(server_->url("/x"), body, &error)); // a redirect without a target
    EXPECT_EQ(error.text(), QStringLiteral("网络请求失败，请检查网络连接"));
    // No server answers at this address, so the connection itself fails. The text is the same as
    // for the redirect: without a usable answer there is no status worth showing.
    EXPECT_FALSE(newsHttpGet(std::string(kClosedPort) + "/x", body, &error));
    EXPECT_EQ(error.text(), QStringLiteral("网络请求失败，请检查网络连接"));
    EXPECT_FALSE(newsHttpGet(std::string(kClosedPort) + "/x", body, nullptr));
}

TEST_F(NewsSourcesServerTest, Feeds)
{
    NewsSnapshot s;
    ASSERT_TRUE(newsProviderFor(NewsSourceIthome)->fetch(s, nullptr));
    EXPECT_EQ(s.source, "ithome");
    EXPECT_EQ(s.items.size(), 3);
    EXPECT_EQ(s.board, NewsBoardRealtime);
    ASSERT_TRUE(newsProviderFor(NewsSourceSspai)->fetch(s, nullptr));
    EXPECT_EQ(s.source, "sspai");
    EXPECT_EQ(s.items[0].url, "https://example.test/a1");
    // Each feed is one request to its own path, with no board in the address.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/rss/", "/feed"}));
    EXPECT_EQ(server_->requests().back().headers.at("user-agent"), kNewsUserAgent);

    // This form of feed is refused, though the download itself succeeds. The snapshot still holds
    // the list read before.
    route("/feed", 200, rdfFeed());
    LateText error;
    EXPECT_FALSE(newsProviderFor(NewsSourceSspai)->fetch(s, &error));
    EXPECT_EQ(error.text(), QStringLiteral("订阅格式无法识别"));
    EXPECT_EQ(s.source, "sspai");
}

TEST_F(NewsSourcesServerTest, FallbackToTheFirstFeed)
{
    // The second feed failing, the first working.
    route("/feed", 500, "");
    NewsSnapshot s;
    LateText error;
    bool fallback = false;
    // The second feed fails and the first is fetched in its place. The result counts as a success:
    // the flag tells of the switch, and the error stays empty.
    ASSERT_TRUE(fetchNewsSource(NewsSourceSspai, s, &error, &fallback));
    EXPECT_EQ(s.source, "ithome");
    EXPECT_TRUE(fallback);
    EXPECT_TRUE(error.isEmpty());

    // A working source: no fallback.
    ASSERT_TRUE(fetchNewsSource(NewsSourceBaiduHot, s, &error, &fallback));
    EXPECT_EQ(s.source, "baidu-hot");
    EXPECT_FALSE(fallback);

    // Both failing: the first failure's text.
    route("/rss/", 200, "");
    route("/api/board", 500, "");
    route("/board", 502, "");
    s.source = QStringLiteral("kept");
    // The hot source fails with 502 from its page, then the feed fails with an empty body. The
    // first text is kept because it belongs to the source the user chose, and the flag stays false
    // since no list was taken over.
    EXPECT_FALSE(fetchNewsSource(NewsSourceBaiduHot, s, &error, &fallback));
    EXPECT_EQ(error.text(), QStringLiteral("服务器返回错误(502)"));
    EXPECT_FALSE(fallback);
    EXPECT_EQ(s.source, "kept");

    // The first feed itself has no fallback.
    const std::size_t before = server_->requests().size();
    EXPECT_FALSE(fetchNewsSource(NewsSourceIthome, s, &error, nullptr));
    EXPECT_EQ(error.text(), QStringLiteral("订阅内容为空"));
    // Exactly one more request: the first feed does not fall back to itself and ask twice.
    EXPECT_EQ(server_->requests().size(), before + 1);
}
