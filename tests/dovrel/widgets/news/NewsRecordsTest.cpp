// News records: the title hash, hot and age texts in both languages, the
// tables, cache names and the cache document's reader and writer.
#include "dovrel/widgets/news/NewsCache.h"
#include "dovrel/widgets/news/NewsRecords.h"

#include "WidgetTestClock.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/items/layout/CompactJson.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <json/value.h>
#include <gtest/gtest.h>

namespace {

// Each test runs under the fixed clock of ClockedTest, with the remembered data root dropped
// before and after it. The base is set up first and torn down last, so both resets happen inside
// its environment.
class NewsRecordsTest : public widgettest::ClockedTest {
protected:
    void SetUp() override
    {
        ClockedTest::SetUp();
        resetDataRootCacheForTest();
    }
    void TearDown() override
    {
        resetDataRootCacheForTest();
        ClockedTest::TearDown();
    }

    static NewsSnapshot sample()
    {
        NewsSnapshot s;
        // The two items fill opposite fields: the first has an address, a hot count and a
        // description, the second has none of these but a large fourth value. A round trip so
        // covers empty strings and zeros as well as filled fields.
        s.items = {{QStringLiteral("标题一"), QStringLiteral("https://a/1"), 4900000, 0, QStringLiteral("描述"),
                    newsTitleHash(QStringLiteral("标题一"))},
                   {QStringLiteral("Second"), QString(), 0, 1777600000, QString(), newsTitleHash("Second")}};
        s.fetched_time = widgettest::kMay1At1420;
        s.source = QStringLiteral("baidu-hot");
        s.board = NewsBoardFinance;
        s.cache_key = QStringLiteral("baidu-hot/finance");
        return s;
    }

    // A document with one item and `extra` members spliced in (later members win).
    static Json::Value doc(const std::string &extra, const std::string &item = R"({"title":"T"})")
    {
        // The item text goes between the brackets as it is, so it may hold several objects parted
        // by commas. With extra set to "version":2 the text names version twice, and the parser
        // keeps the 2.
        std::string text = R"({"version":3,"fetched_time":5,"source":"sspai","items":[)" + item + "]";
        if (!extra.empty()) {
            text += "," + extra;
        }
        text += "}";
        Json::Value v;
        EXPECT_TRUE(parseJsonText(text, v)) << text;
        return v;
    }
};

// Keeps the English texts installed for as long as the object lives. Texts asked for before it is
// made or after its scope ends come out in Chinese.
class EnglishTranslator {
public:
    EnglishTranslator()
    {
        // A failed load does not stop the install; the texts would then stay Chinese, so a test
        // can ask loaded() to tell this case from a wrong translation.
        loaded_ = translator_.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm")));
        QCoreApplication::installTranslator(&translator_);
    }
    ~EnglishTranslator() { QCoreApplication::removeTranslator(&translator_); }
    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

} // namespace

TEST(NewsTitleHash, HasNoSeed)
{
    EXPECT_EQ(newsTitleHash(QString()), 0u);
    EXPECT_EQ(newsTitleHash("a"), 97u);
    EXPECT_EQ(newsTitleHash("hello"), 99162322u);
    // The values fit h = h * 31 + unit over the UTF-16 units, starting at zero: 21271 * 31 + 20140
    // = 679541.
    EXPECT_EQ(newsTitleHash(QStringLiteral("北京")), 679541u);
    // Long enough for the running value to pass 32 bits many times, so this result also pins the
    // wraparound of the unsigned arithmetic.
    EXPECT_EQ(newsTitleHash(QStringLiteral("The quick brown fox jumps over the lazy dog 今天的新闻")), 162313923u);
}

TEST_F(NewsRecordsTest, HotTextsInBothLanguages)
{
    // Counts below 10000 stay plain, and larger ones are given in units of 10000 with one decimal.
    // The decimal goes at 1000000: 999999 is 99.9999 units and rounds to 100.0, while one more
    // gives 100 without a decimal. Zero and negative counts give no text.
    const std::pair<std::int64_t, const char *> chinese[] = {
        {0, ""},          {-3, ""},           {1, "1"},           {9999, "9999"},     {10000, "1.0万"},
        {12345, "1.2万"}, {999999, "100.0万"}, {1000000, "100万"}, {4900000, "490万"},
    };
    for (const auto &c : chinese) {
        EXPECT_EQ(newsHotText(c.first), QString::fromUtf8(c.second)) << c.first;
    }
    EnglishTranslator english;
    ASSERT_TRUE(english.loaded());
    // The English unit is a million, yet the switch from plain digits still comes at 10000, so
    // 12345 reads 0.0M. The decimal goes at ten million.
    const std::pair<std::int64_t, const char *> englishCases[] = {
        {9999, "9999"}, {12345, "0.0M"}, {1500000, "1.5M"}, {9999999, "10.0M"}, {10000000, "10M"}, {0, ""},
    };
    for (const auto &c : englishCases) {
        EXPECT_EQ(newsHotText(c.first), QString::fromUtf8(c.second)) << c.first;
    }
}

TEST_F(NewsRecordsTest, AgesAroundEachBoundary)
{
    const std::int64_t now = widgettest::kMay1At1420;
    // Each pair stands on the two sides of a limit, and the division rounds down: 86399 / 3600
    // gives 23 hours. From 604800 seconds, seven days, the date is shown, here 24 April for 1 May.
    // A time in the future counts as just now.
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "刚刚"},          {59, "刚刚"},          {60, "1 分钟前"},      {3599, "59 分钟前"},
        {3600, "1 小时前"},   {86399, "23 小时前"},  {86400, "1 天前"},     {604799, "6 天前"},
        {604800, "04-24"},    {-500, "刚刚"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(newsRelativeTime(now - c.first), QString::fromUtf8(c.second)) << c.first;
    }
    // Zero and negative times mean no known time and give an empty text, not an age counted from
    // 1970.
    EXPECT_EQ(newsRelativeTime(0), QString());
    EXPECT_EQ(newsRelativeTime(-1), QString());
    EnglishTranslator english;
    EXPECT_EQ(newsRelativeTime(now - 125), QStringLiteral("2 min ago"));
    EXPECT_EQ(newsRelativeTime(now - 30), QStringLiteral("just now"));
}

TEST_F(NewsRecordsTest, Tables)
{
    const QList<NewsBoardInfo> boards = newsBoards();
    ASSERT_EQ(boards.size(), 8);
    EXPECT_EQ(boards[3].key, "new_entertainment");
    EXPECT_EQ(boards[3].title, QStringLiteral("文娱榜"));
    EXPECT_EQ(newsBoardFromKey("novel"), NewsBoardNovel);
    // An unknown key falls back to the realtime board, whereas an id outside the table, as 8 is
    // for eight boards, gives an empty key.
    EXPECT_EQ(newsBoardFromKey("nothing"), NewsBoardRealtime);
    EXPECT_EQ(newsBoardKey(NewsBoardId(8)), QString());
    EXPECT_EQ(newsSources().size(), 3);
    EXPECT_EQ(newsSourceTitle("ithome"), QStringLiteral("IT之家"));
    EXPECT_EQ(newsSourceTitle("other"), QStringLiteral("other"));
    EXPECT_EQ(newsSourceKey(NewsSourceId(5)), QString());
    // The tables are asked for again after the translator is installed, which shows that the
    // titles are translated at the call and not kept from the first one.
    EnglishTranslator english;
    EXPECT_EQ(newsSources()[2].title, QStringLiteral("SSPAI"));
    EXPECT_EQ(newsBoards()[7].title, QStringLiteral("Cars"));
}

TEST_F(NewsRecordsTest, CacheNames)
{
    const QString dir = dataRoot() + "/news";
    EXPECT_EQ(newsCacheDir(), dir);
    EXPECT_EQ(newsCachePath("baidu-hot/realtime"), dir + "/cache_baidu-hot_realtime.json");
    // Each slash and backslash becomes one underscore while dots stay, so the key cannot name
    // another directory.
    EXPECT_EQ(newsCachePath("a\\b/../c"), dir + "/cache_a_b_.._c.json");
    EXPECT_EQ(newsCachePath(""), dir + "/cache_default.json");
}

TEST_F(NewsRecordsTest, CacheRoundTripAndKeys)
{
    const NewsSnapshot saved = sample();
    ASSERT_TRUE(saveNewsCache(saved));
    NewsSnapshot loaded;
    ASSERT_TRUE(loadNewsCache("baidu-hot/finance", loaded));
    // Compares whole snapshots, so a field the writer or reader left out would show here if it
    // differs from its default.
    EXPECT_TRUE(loaded == saved);
    const std::string text = dvtest::readFile(newsCachePath("baidu-hot/finance").toStdString());
    EXPECT_EQ(text.back(), '\n');
    // Pins the layout on disk: a line per member, three spaces of indent, spaces around the colon,
    // and the board as its number, 1 for finance.
    EXPECT_NE(text.find("\n   \"board\" : 1,"), std::string::npos) << text;

    // Without a cache key and without a source there is nothing to name the file by, and the name
    // default is used.
    NewsSnapshot bySource = saved;
    bySource.cache_key.clear();
    bySource.source.clear();
    ASSERT_TRUE(saveNewsCache(bySource));
    EXPECT_TRUE(QFile::exists(newsCacheDir() + "/cache_default.json"));

    // A snapshot without items and one without a fetch time are both refused. They share the key
    // e, so one look at the end shows that neither left a file.
    NewsSnapshot empty = saved;
    empty.items.clear();
    empty.cache_key = "e";
    EXPECT_FALSE(saveNewsCache(empty));
    NewsSnapshot unfetched = saved;
    unfetched.fetched_time = 0;
    unfetched.cache_key = "e";
    EXPECT_FALSE(saveNewsCache(unfetched));
    EXPECT_FALSE(QFile::exists(newsCachePath("e")));

    // An empty file, a JSON null, plain text and a cut-off document. The target is filled
    // beforehand to show that a failed load leaves it as it was.
    for (const char *content : {"", "null", "text", "{\"version\":3"}) {
        ASSERT_TRUE(dvtest::writeFile(newsCachePath("x").toStdString(), content));
        NewsSnapshot out = saved;
        EXPECT_FALSE(loadNewsCache("x", out)) << content;
        EXPECT_TRUE(out == saved);
    }
    NewsSnapshot out;
    EXPECT_FALSE(loadNewsCache("missing", out));
}

TEST_F(NewsRecordsTest, CacheReaderRules)
{
    struct Case {
        std::string extra;
        std::string item;
        bool accepted;
    };
    const std::string t = R"({"title":"T"})";
    // Version 3.0 passes because the parser counts a real without a fraction as an integer, but a
    // string or null does not. The id 4294967296 is one past the 32-bit range. An item without a
    // title is dropped, and a document left without items is refused.
    const Case cases[] = {
        {"", t, true},
        {R"("version":2)", t, false},
        {R"("version":"3")", t, false},
        {R"("version":3.0)", t, true},
        {R"("version":null)", t, false},
        {R"("fetched_time":0)", t, false},
        {R"("fetched_time":"5")", t, false},
        {R"("items":{})", t, false},
        {"", R"({"title":""})", false},
        {"", R"({"url":"u"})", false},
        {"", R"({"title":{"a":1}})", false},
        {"", R"({"title":"T","hot":"12"})", false},
        {"", R"({"title":"T","id":-1})", false},
        {"", R"({"title":"T","id":4294967296})", false},
        {"", R"(5)", false},
        {R"("source":[1])", t, false},
        {R"("board":"2")", t, false},
    };
    for (const Case &c : cases) {
        NewsSnapshot out = sample();
        const NewsSnapshot before = out;
        EXPECT_EQ(newsSnapshotFromJson(doc(c.extra, c.item), out), c.accepted) << c.extra << " " << c.item;
        if (!c.accepted) {
            EXPECT_TRUE(out == before);
        }
    }

    NewsSnapshot s;
    ASSERT_TRUE(newsSnapshotFromJson(
        doc(R"("board":9)", R"({"title":"A","id":0},{"url":"dropped"},{"title":"B","id":7,"hot":12.9})"), s));
    EXPECT_EQ(s.board, NewsBoardRealtime);
    EXPECT_EQ(s.cache_key, "sspai"); // empty key: the source
    ASSERT_EQ(s.items.size(), 2);
    EXPECT_EQ(s.items[0].id, newsTitleHash("A"));
    // An id of zero counts as missing and is computed from the title, as for A; other ids are
    // kept. The hot count 12.9 loses its fraction. The untitled item between the two is dropped
    // without refusing the document.
    EXPECT_EQ(s.items[1].id, 7u);
    EXPECT_EQ(s.items[1].hot, 12);
    EXPECT_EQ(s.version, 3);
    // The same snapshot is read into again, so the key and board must be replaced and not carried
    // over from the document before. A board below zero falls back just as 9 did.
    ASSERT_TRUE(newsSnapshotFromJson(doc(R"("board":-1,"cache_key":"k")"), s));
    EXPECT_EQ(s.board, NewsBoardRealtime);
    EXPECT_EQ(s.cache_key, "k");
    ASSERT_TRUE(newsSnapshotFromJson(doc(R"("board":6)"), s));
    EXPECT_EQ(s.board, NewsBoardNovel);
}

TEST(NewsMetaTypes, AreRegistered)
{
    registerNewsMetaTypes();
    for (const char *name : {"NewsSnapshot", "NewsSourceId", "NewsBoardId"}) {
        // QMetaType::type gives 0 for a name it does not know; queued signals and the spies of the
        // service tests need these names registered.
        EXPECT_NE(QMetaType::type(name), 0) << name;
    }
}
