// Parsers of the news replies: hot-search boards in both reply forms, entry
// titles, scores and addresses; feeds in RSS 2.0 and Atom, plain texts and dates.
#include "dovrel/widgets/news/BaiduHotProvider.h"
#include "Universal/Xml.h"
#include "WidgetTestText.h"
#include "dovrel/widgets/news/RssProvider.h"

#include "NewsFixtures.h"
#include "WidgetTestClock.h"
#include "dovrel/items/layout/CompactJson.h"

#include <json/value.h>
#include <gtest/gtest.h>

using namespace newsfixture;

namespace {

// The clock fixture also sets the zone to UTC+8, on which the expected times of dates without a
// zone depend.
class NewsParsersTest : public widgettest::ClockedTest {};

// Parses one board entry. gtest's ASSERT macros cannot be used in a function that returns a value,
// so a bad literal is reported here and the test goes on with what was parsed.
Json::Value entry(const char *json)
{
    Json::Value v;
    EXPECT_TRUE(parseJsonText(json, v)) << json;
    return v;
}


} // namespace

TEST_F(NewsParsersTest, BoardReplyForms)
{
    QList<NewsItem> fromJson;
    ASSERT_TRUE(parseHotBoard(boardJson(), NewsBoardRealtime, fromJson, nullptr));
    // Three entries from the first card and two from the last; the card whose content is a string
    // adds none and does not fail the parse.
    ASSERT_EQ(fromJson.size(), 5);
    EXPECT_EQ(fromJson[0].title, u("话题0"));
    EXPECT_EQ(fromJson[0].url, "https://s/0");
    EXPECT_EQ(fromJson[0].hot, 1000);
    EXPECT_EQ(fromJson[0].desc, u("说明0"));
    EXPECT_EQ(fromJson[0].id, newsTitleHash(u("话题0")));
    EXPECT_EQ(fromJson[4].title, u("第二1"));
    // The score came as the string "7".
    EXPECT_EQ(fromJson[4].hot, 7);
    EXPECT_EQ(fromJson[4].pub_time, 0);

    QList<NewsItem> fromPage;
    ASSERT_TRUE(parseHotBoard(boardPage(boardJson()), NewsBoardRealtime, fromPage, nullptr));
    EXPECT_EQ(fromPage, fromJson);
    QList<NewsItem> leadingBlanks;
    ASSERT_TRUE(parseHotBoard("\r\n\t  \n" + boardJson(), NewsBoardRealtime, leadingBlanks, nullptr));
    EXPECT_EQ(leadingBlanks, fromJson);
}

// Walks the failures in stages: no text, no data found, data that is not a JSON object, no list of
// cards, and cards without a usable entry. A text of blanks counts as changed structure, not as
// empty. The long bracket run begins with "{" so that it is taken for a JSON reply.
TEST_F(NewsParsersTest, BoardFailures)
{
    const std::pair<std::string, const char *> cases[] = {
        {"", "热搜页面内容为空"},
        {"<html><body>no data</body></html>", "热搜页面结构已变化"},
        {"<!--s-data:-->{}", "热搜页面结构已变化"},
        {"<!--s-data:{\"data\":{}}", "热搜页面结构已变化"},
        {"   ", "热搜页面结构已变化"},
        {"[1,2]", "热搜页面结构已变化"},
        {"<!--s-data:abc-->", "热搜数据解析失败"},
        {"<!--s-data:[1]-->", "热搜数据解析失败"},
        {"{\"data\":", "热搜数据解析失败"},
        {"{" + std::string(3000, '[') + std::string(3000, ']') + "}", "热搜数据解析失败"},
        {"{}", "热搜数据缺少榜单"},
        {R"({"data":{"cards":{}}})", "热搜数据缺少榜单"},
        {R"({"data":[1]})", "热搜数据缺少榜单"},
        {R"({"data":{"cards":[{"content":[{"query":"  "},{"word":5},7]},3]}})", "热搜榜单为空"},
    };
    for (const auto &c : cases) {
        // The list starts with one item, so the check for emptiness below shows that a failed
        // parse clears it.
        QList<NewsItem> items{NewsItem()};
        LateText error;
        // Messages quote 60 characters at most, which keeps the 6000-bracket case readable.
        EXPECT_FALSE(parseHotBoard(c.first, NewsBoardRealtime, items, &error)) << c.first.substr(0, 60);
        EXPECT_EQ(error.text(), u(c.second)) << c.first.substr(0, 60);
        EXPECT_TRUE(items.isEmpty());
    }
}

TEST_F(NewsParsersTest, FiftyItemsAcrossCards)
{
    QList<NewsItem> items;
    ASSERT_TRUE(parseHotBoard(boardJson(35, 35), NewsBoardRealtime, items, nullptr));
    // 35 + 35 = 70 entries are cut to 50: all 35 of the first card, then 15 of the last, so index
    // 49 holds that card's number 14.
    ASSERT_EQ(items.size(), 50);
    EXPECT_EQ(items[34].title, u("话题34"));
    EXPECT_EQ(items[35].title, u("第二0"));
    EXPECT_EQ(items[49].title, u("第二14"));
}

TEST_F(NewsParsersTest, EntryTitles)
{
    // Both members lead to the same name here: the word by trimming, the query by losing its " 小说"
    // suffix.
    const Json::Value book = entry(R"({"word":" 三体 ","query":"三体 小说"})");
    EXPECT_EQ(hotItemTitle(book, NewsBoardNovel), u("三体"));
    EXPECT_EQ(hotItemTitle(book, NewsBoardFinance), u("三体"));
    // A word of blanks counts as missing, so the query is used; its game suffix goes even on the
    // novel board.
    const Json::Value queryOnly = entry(R"({"word":"  ","query":"某游戏 游戏"})");
    EXPECT_EQ(hotItemTitle(queryOnly, NewsBoardNovel), u("某游戏"));
    struct Case {
        const char *json, *title;
    };
    const Case cases[] = {
        {R"({"query":"车 汽车"})", "车"},
        {R"({"query":"剧名 电视剧"})", "剧名"},
        {R"({"query":"a 小说 游戏"})", "a 小说"}, // one suffix at most
        {R"({"query":"小说"})", "小说"},           // the suffix needs its blank
        {R"({"query":" 小说"})", "小说"},          // trimmed first, so no blank left
        {R"({"query":5,"word":"w"})", "w"},
        {R"({"query":"","word":"w2"})", "w2"},
        {R"({"title":"t"})", ""},
        {R"([1])", ""},
    };
    // An entry with neither a usable query nor a word, or one that is not an object, gives an
    // empty title. A "title" member is not consulted.
    for (const Case &c : cases) {
        EXPECT_EQ(hotItemTitle(entry(c.json), NewsBoardCar), u(c.title)) << c.json;
    }
}

// Scores may be numbers or strings. Fractions are cut toward zero (-2.7 gives -2), a string counts
// up to its first non-digit (" 123abc" gives 123), and values beyond 64-bit signed range give 0.
// Addresses are tried in the order rawUrl, url, appUrl, passing over empty or non-string ones.
TEST_F(NewsParsersTest, ScoresAndAddresses)
{
    struct Case {
        const char *fields;
        std::int64_t hot;
        const char *url;
    };
    const Case cases[] = {
        {R"("hotScore":4.9e6)", 4900000, ""},
        {R"("hotScore":-2.7)", -2, ""},
        {R"("hotScore":" 123abc")", 123, ""},
        {R"("hotScore":"-45")", -45, ""},
        {R"("hotScore":"abc")", 0, ""},
        {R"("hotScore":true)", 0, ""},
        {R"("hotScore":1e300)", 0, ""},
        {R"("hotScore":18446744073709551615)", 0, ""},
        {R"("appUrl":"app://x")", 0, "app://x"},
        {R"("rawUrl":"","url":"https://u","appUrl":"app://x")", 0, "https://u"},
        {R"("rawUrl":"https://r","url":"https://u")", 0, "https://r"},
        {R"("rawUrl":5,"url":"https://u")", 0, "https://u"},
    };
    for (const Case &c : cases) {
        // The fixed query gives the entry a title; without one it would be dropped and the parse
        // would fail.
        const std::string json = R"({"data":{"cards":[{"content":[{"query":"q",)" + std::string(c.fields) + "}]}]}}";
        QList<NewsItem> items;
        ASSERT_TRUE(parseHotBoard(json, NewsBoardRealtime, items, nullptr)) << json;
        EXPECT_EQ(items[0].hot, c.hot) << c.fields;
        EXPECT_EQ(items[0].url, u(c.url)) << c.fields;
    }
}

// Tags go before entities are decoded, so "&lt;i&gt;" survives as visible text instead of being
// stripped as a tag. "&amp;lt;" is decoded twice over and ends as "<". A lone ">" is dropped.
TEST_F(NewsParsersTest, FeedPlainText)
{
    const std::pair<const char *, const char *> cases[] = {
        {"<b>粗</b>体", "粗体"},
        {"a &amp;lt; b", "a < b"},
        {"&lt;i&gt;x&lt;/i&gt;", "<i>x</i>"},
        {"&quot;q&quot; &#39;s&#39; &apos;t&apos;", "\"q\" 's' 't'"},
        {"&nbsp;line  one\n\tline two  ", "line one line two"},
        {"<br/><p></p>", ""},
        {"a > b", "a  b"},
    };
    for (const auto &c : cases) {
        // Just the expected side is simplified: "a  b" is compared as "a b", so the function
        // itself must have collapsed the blanks.
        EXPECT_EQ(feedPlainText(u(c.first)), u(c.second).simplified()) << c.first;
    }
}

// The first six spellings name one instant, 02:00 UTC, which is 10:00 in UTC+8. Without a zone the
// two formats differ: the mail style is read as UTC, the ISO style as local time. Unreadable dates
// give 0 rather than an error.
TEST_F(NewsParsersTest, FeedDates)
{
    const std::int64_t may1At10Utc8 = 1777600800; // 2026-05-01 10:00 +08:00
    EXPECT_EQ(parseFeedDate("Fri, 01 May 2026 10:00:00 +0800"), may1At10Utc8);
    EXPECT_EQ(parseFeedDate("  Fri, 01 May 2026 02:00:00 GMT "), may1At10Utc8);
    EXPECT_EQ(parseFeedDate("01 May 2026 02:00:00"), may1At10Utc8); // RFC 2822 without a zone: UTC
    EXPECT_EQ(parseFeedDate("2026-05-01T02:00:00Z"), may1At10Utc8);
    EXPECT_EQ(parseFeedDate("2026-05-01T04:00:00+02:00"), may1At10Utc8);
    EXPECT_EQ(parseFeedDate("2026-05-01T10:00:00"), may1At10Utc8); // ISO without a zone: local (UTC+8)
    EXPECT_EQ(parseFeedDate(""), 0);
    EXPECT_EQ(parseFeedDate("someday"), 0);
}

TEST_F(NewsParsersTest, RssFeed)
{
    QList<NewsItem> items;
    ASSERT_TRUE(parseFeed(rssFeed(), items, nullptr));
    // Four items go in; the one whose title is empty once its tags are gone is left out.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, u("CDATA 标题 粗"));
    EXPECT_EQ(items[0].url, "https://example.test/1");
    EXPECT_EQ(items[0].desc, u("第一段 第二段 < 三"));
    EXPECT_EQ(items[0].pub_time, 1777600800);
    EXPECT_EQ(items[0].hot, 0);
    EXPECT_EQ(items[0].id, newsTitleHash(items[0].title));
    EXPECT_EQ(items[1].title, u("无日期"));
    // The blanks around the address are trimmed, and this item's date comes from "published"
    // instead of "pubDate".
    EXPECT_EQ(items[1].url, "https://example.test/2");
    EXPECT_EQ(items[1].pub_time, 1777507200); // 2026-04-30 08:00 +08:00
    // An unreadable date or a missing link does not cost an item its place.
    EXPECT_EQ(items[2].pub_time, 0);
    EXPECT_TRUE(items[2].url.isEmpty());
}

TEST_F(NewsParsersTest, AtomFeed)
{
    QList<NewsItem> items;
    ASSERT_TRUE(parseFeed(atomFeed(), items, nullptr));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, u("Atom one"));
    // The first link with an address wins, although the second is the one marked "alternate".
    EXPECT_EQ(items[0].url, "https://example.test/a1");
    EXPECT_EQ(items[0].desc, u("Sum & more"));
    // Taken from "updated", as this entry has no "published": 12:00 UTC on 30 April.
    EXPECT_EQ(items[0].pub_time, 1777550400);
    // A link without href falls back to its text.
    EXPECT_EQ(items[1].url, "text-link");
    EXPECT_EQ(items[1].pub_time, 1777435200); // local 2026-04-29 12:00
    EXPECT_EQ(items[2].url, "");
}

TEST_F(NewsParsersTest, FeedShapes)
{
    QList<NewsItem> items;
    ASSERT_TRUE(parseFeed(longFeed(80), items, nullptr)); // upper-case root
    // Feeds share the boards' limit of 50, so 30 of the 80 items are dropped.
    ASSERT_EQ(items.size(), 50);
    EXPECT_EQ(items[49].title, "Item 49");

    // Cut off in the middle: the entries built before the break are read.
    const std::string full = longFeed(10);
    // The cut falls inside the seventh title, after six whole items (0 to 5). The check below asks
    // for five, leaving open whether the last one before the break is kept.
    ASSERT_TRUE(parseFeed(full.substr(0, full.find("Item 6")), items, nullptr));
    EXPECT_GE(items.size(), 5);
    EXPECT_EQ(items[0].title, "Item 0");

    struct Case {
        std::string body;
        const char *error;
    };
    // Three kinds of failure beyond empty input: text without a readable root element, a root or
    // layout that is not a known feed (rss without a channel included), and a known feed without a
    // titled entry.
    const Case cases[] = {
        {"", "订阅内容为空"},
        {"plain text", "订阅格式无法解析"},
        {"<?xml version=\"1.0\"?><!-- only -->", "订阅格式无法解析"},
        {rdfFeed(), "订阅格式无法识别"},
        {"<rss><item><title>x</title></item></rss>", "订阅格式无法识别"},
        {"<html><body/></html>", "订阅格式无法识别"},
        {"<rss><channel><item><title><![CDATA[<b></b>]]></title></item></channel></rss>", "订阅里没有内容"},
        {"<feed><entry><summary>s</summary></entry></feed>", "订阅里没有内容"},
        {"<rss><channel>" + std::string(5000, 'x') + "</channel></rss>", "订阅里没有内容"},
    };
    for (const Case &c : cases) {
        LateText error;
        // `items` still holds the entries of the cut-off feed on the first pass, so the emptiness
        // check also proves that old results are cleared.
        EXPECT_FALSE(parseFeed(c.body, items, &error)) << c.body.substr(0, 60);
        EXPECT_EQ(error.text(), u(c.error)) << c.body.substr(0, 60);
        EXPECT_TRUE(items.isEmpty());
    }
}

TEST_F(NewsParsersTest, DeeplyNestedFeedIsRefusedBeforeParsing)
{
    std::string deep = "<rss><channel>";
    for (int i = 0; i < 100000; ++i) {
        // The quoted ">" must not end the tag early. None of the 100000 elements is closed, so the
        // depth grows with each one.
        deep += "<a x=\"1>\">";
    }
    QList<NewsItem> items;
    LateText error;
    EXPECT_FALSE(parseFeed(deep, items, &error));
    EXPECT_EQ(error.text(), u("订阅格式无法解析"));

    // Only a and c count. The tags inside the comment, the CDATA section and the processing
    // instruction would make it 3 if they were taken for elements.
    EXPECT_EQ(universal::xmlNestingDepth("<a><b/><c><!-- <d> --><![CDATA[<e>]]><?pi <f>?></c></a>"), 2);
    // Brackets inside either kind of quotes are part of the attribute value, so "<b>" adds no
    // level.
    EXPECT_EQ(universal::xmlNestingDepth("<a attr='>' other=\"<b>\"><c></c></a>"), 2);
    std::string atLimit = "<rss><channel><item><title>t</title>";
    for (int i = 0; i < kMaxFeedDepth - 3; ++i) { // rss, channel and item hold the rest
        atLimit += "<x>";
    }
    // The title is closed before the run begins and adds nothing: 3 + (kMaxFeedDepth - 3) gives
    // exactly the limit.
    EXPECT_EQ(universal::xmlNestingDepth(atLimit), kMaxFeedDepth);
    // The limit itself is still accepted, and the unclosed elements do not hide the title read
    // before them.
    EXPECT_TRUE(parseFeed(atLimit, items, nullptr));
}
