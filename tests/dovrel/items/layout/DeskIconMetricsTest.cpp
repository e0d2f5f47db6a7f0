/*
 * Checks how DeskIconMetrics finds the desktop cell size for an icon size and a scale. For the
 * current primary geometry it loads a cache file and compares it with the shell's spacing; if the
 * file is missing, invalid or stale, it measures through the folder view and writes the file anew.
 * CellSize then scales the stored record, or falls back to deskCellForIconSize when there is none.
 * The fake view logs the icon sizes set on it, so four logged calls stand for one measurement and
 * an unchanged log means the cache was used.
 */
#include "dovrel/items/layout/DeskIconMetrics.h"

#include "ItemsTestSources.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "platform/fs/Paths.h"

#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

namespace {

class DeskIconMetricsTest : public ItemsSourcesTest {
protected:
    // The name carries x, y, width and height of the primary screen, so a screen that moves gets
    // another file even at the same resolution.
    std::string cacheFile(const char *geometry) const { return dataDir + "/sysinfo(" + geometry + ").json"; }

    // Builds a cache text with fixed records for 32 and 96 and a chosen one for 48. The keys stand
    // in the order the writer uses, which lets FromJsonReadsTheRecords compare ToJson() with it
    // byte for byte; height therefore comes before width in the arguments.
    static std::string cacheText(double scale, int w48, int h48)
    {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "{\"data\":[{\"h\":70,\"icon_size\":32,\"w\":60},{\"h\":%d,\"icon_size\":48,\"w\":%d},"
                      "{\"h\":150,\"icon_size\":96,\"w\":130}],\"info\":{\"date\":\"2024-01-01 10:00:00\","
                      "\"scale\":%g,\"timeStamp\":1704103200}}\n",
                      h48, w48, scale);
        return buf;
    }

    std::shared_ptr<FakeFolderView> measuringView()
    {
        auto v = makeView();
        // These spacings differ from all records of cacheText, so a result tells whether it was
        // measured or read from the file.
        v->spacing = {{32, QSize(70, 80)}, {48, QSize(90, 110)}, {96, QSize(140, 170)}};
        return v;
    }
};

// Collects what goes to the Qt message log while it lives.
class MessageCapture {
public:
    MessageCapture()
    {
        messages().clear();
        // A Qt message handler is a plain function pointer, so the lambda can capture nothing and
        // the list has to be static. It is cleared first because it outlives the previous capture.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            messages() << m;
        });
    }
    // Puts the earlier handler back, so messages after this scope go where they went before.
    ~MessageCapture() { qInstallMessageHandler(previous_); }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler previous_;
};

TEST_F(DeskIconMetricsTest, MeasuresAndWritesTheCacheFile)
{
    setPrimary(QRect(-1280, 0, 1920, 1080), 1.25);
    auto v = measuringView();
    DeskIconMetrics m;
    ASSERT_TRUE(m.EnsureLoaded());
    EXPECT_EQ(m.cachePath(), cacheFile("-1280_0_1920_1080"));
    // Each icon size in ascending order, then the shell's own size back.
    const std::vector<std::pair<int, int>> sets{{1, 32}, {1, 48}, {1, 96}, {1, 48}};
    EXPECT_EQ(v->sets, sets);

    const std::string text = dvtest::readFile(cacheFile("-1280_0_1920_1080"));
    static const std::regex shape(
        R"(\{"data":\[\{"h":80,"icon_size":32,"w":70\},\{"h":110,"icon_size":48,"w":90\},)"
        R"(\{"h":170,"icon_size":96,"w":140\}\],"info":\{"date":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d",)"
        R"("scale":1.25,"timeStamp":(\d+)\}\}\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, shape)) << text;
    EXPECT_LE(std::llabs(std::stoll(match[1].str()) - static_cast<long long>(std::time(nullptr))), 5);
    // ToJson() repeats the date and time of the measurement and does not stamp the text again.
    EXPECT_EQ(m.ToJson(), text);

    // At the measured scale the cell is the spacing itself.
    EXPECT_EQ(m.CellSize(1.25, 48), QSize(90, 110));
    EXPECT_EQ(v->sets.size(), 4u); // the same geometry: no second measurement
}

// A cell is the stored size times asked scale over stored scale, with halves rounded up: 75 x 90
// stored at 1.25 and asked at 1.5 gives 75 * 1.2 = 90 and 90 * 1.2 = 108.
TEST_F(DeskIconMetricsTest, CellSizeScalesTheStoredRecord)
{
    struct Case {
        double stored;
        double asked;
        int icon;
        QSize expected;
    } cases[] = {
        {1.0, 1.0, 48, QSize(75, 90)},   {1.0, 1.25, 48, QSize(94, 113)}, // 93.75, 112.5 up
        {1.0, 1.5, 48, QSize(113, 135)}, {1.0, 1.25, 32, QSize(75, 88)},  // 87.5 up
        {1.0, 1.5, 64, deskCellForIconSize(64, 1.5)},                     // no record: room for icon and name
        {1.25, 1.5, 48, QSize(90, 108)}, {1.25, 1.0, 48, QSize(60, 72)},
        {1.25, 1.25, 96, QSize(130, 150)},
    };
    setPrimary(QRect(0, 0, 1920, 1080), 1.0); // no desktop view: the cache is taken as it is
    for (const Case &c : cases) {
        ASSERT_TRUE(dvtest::writeFile(cacheFile("0_0_1920_1080"), cacheText(c.stored, 75, 90)));
        // A new object for each case, since one that has loaded this geometry would not read the
        // rewritten file.
        DeskIconMetrics m;
        EXPECT_EQ(m.CellSize(c.asked, c.icon), c.expected) << c.stored << " -> " << c.asked << " @" << c.icon;
        EXPECT_EQ(m.scale(), c.stored);
    }
}

TEST_F(DeskIconMetricsTest, InvalidCacheLeadsToANewMeasurement)
{
    // Well-formed JSON, but without a record for 96.
    const std::string twoRecords = "{\"data\":[{\"h\":1,\"icon_size\":32,\"w\":1},{\"h\":1,\"icon_size\":48,\"w\":1}],"
                                   "\"info\":{\"scale\":1}}";
    std::string widthZero = cacheText(1.0, 0, 90);
    std::string scaleZero = cacheText(0.0, 75, 90);
    const std::string cases[] = {twoRecords, widthZero, scaleZero, "not json", "{\"data\":", "[]", ""};
    setPrimary(QRect(0, 0, 800, 600), 1.0);
    for (const std::string &content : cases) {
        if (content.empty())
            std::remove(cacheFile("0_0_800_600").c_str());
        else
            ASSERT_TRUE(dvtest::writeFile(cacheFile("0_0_800_600"), content));
        auto v = measuringView();
        DeskIconMetrics m;
        EXPECT_TRUE(m.EnsureLoaded()) << content;
        EXPECT_EQ(v->sets.size(), 4u) << content;
        EXPECT_EQ(m.CellSize(1.0, 48), QSize(90, 110)) << content;
        // 140 is the width the view gives at 96, while cacheText holds 130 there, so finding it
        // shows that the file was rewritten.
        EXPECT_NE(dvtest::readFile(cacheFile("0_0_800_600")).find("\"w\":140"), std::string::npos) << content;
    }
}

TEST_F(DeskIconMetricsTest, StaleCacheIsMeasuredAgain)
{
    setPrimary(QRect(0, 0, 800, 600), 1.0);
    const std::string stale = cacheText(1.0, 75, 90);
    ASSERT_TRUE(dvtest::writeFile(cacheFile("0_0_800_600"), stale));
    auto v = measuringView(); // the shell now says 90 by 110 at 48
    // Installed before EnsureLoaded(), which logs the message while it loads.
    MessageCapture capture;
    DeskIconMetrics m;
    ASSERT_TRUE(m.EnsureLoaded());
    EXPECT_EQ(v->sets.size(), 4u);
    EXPECT_EQ(m.CellSize(1.0, 48), QSize(90, 110));
    // The log line quotes only the first 160 characters of the rejected cache text.
    const QString expected = "desk icon metrics stale -> re-measure. cached:" + QString::fromStdString(stale).left(160);
    EXPECT_TRUE(capture.messages().contains(expected)) << capture.messages().join("|").toStdString();
}

TEST_F(DeskIconMetricsTest, CacheAgreeingAtAnotherScaleIsKept)
{
    // Measured at 1.0; the primary screen is now at 1.5 and the shell's spacing is the scaled cell.
    setPrimary(QRect(0, 0, 800, 600), 1.5);
    ASSERT_TRUE(dvtest::writeFile(cacheFile("0_0_800_600"), cacheText(1.0, 75, 90)));
    auto v = makeView();
    // 75 * 1.5 = 112.5 goes up to 113 and 90 * 1.5 is 135, so the stored record scaled to the
    // present screen agrees with the shell. The spacing is given for 48 alone, and no icon size is
    // set for the comparison.
    v->spacing = {{48, QSize(113, 135)}};
    DeskIconMetrics m;
    EXPECT_TRUE(m.MatchesShell()); // nothing loaded yet: no records to disagree
    ASSERT_TRUE(m.EnsureLoaded());
    EXPECT_TRUE(v->sets.empty());
    EXPECT_EQ(m.CellSize(1.5, 48), QSize(113, 135));
}

TEST_F(DeskIconMetricsTest, EachPrimaryGeometryKeepsItsOwnFile)
{
    setPrimary(QRect(0, 0, 1920, 1080), 1.0);
    auto v = measuringView();
    DeskIconMetrics m;
    EXPECT_EQ(m.CellSize(1.0, 96), QSize(140, 170));
    v->spacing = {{32, QSize(50, 60)}, {48, QSize(66, 77)}, {96, QSize(100, 120)}};
    setPrimary(QRect(1920, 0, 2560, 1440), 1.0);
    // CellSize notices the changed geometry by itself and measures again, which brings the log
    // from four calls to eight.
    EXPECT_EQ(m.CellSize(1.0, 96), QSize(100, 120));
    EXPECT_EQ(v->sets.size(), 8u);
    EXPECT_TRUE(platform::isRegularFile(cacheFile("0_0_1920_1080")));
    EXPECT_TRUE(platform::isRegularFile(cacheFile("1920_0_2560_1440")));
    // Back on the first geometry its file is loaded and agrees with the shell as it was.
    v->spacing = {{32, QSize(70, 80)}, {48, QSize(90, 110)}, {96, QSize(140, 170)}};
    setPrimary(QRect(0, 0, 1920, 1080), 1.0);
    EXPECT_EQ(m.CellSize(1.0, 96), QSize(140, 170));
    EXPECT_EQ(v->sets.size(), 8u);
}

TEST_F(DeskIconMetricsTest, FailedMeasurementFallsBackAndWritesNothing)
{
    setPrimary(QRect(0, 0, 800, 600), 1.25); // and no desktop view at all
    DeskIconMetrics m;
    EXPECT_FALSE(m.EnsureLoaded());
    // True here means only that this geometry has been dealt with, not that records exist. The
    // failed attempt is remembered until the geometry changes.
    EXPECT_TRUE(m.EnsureLoaded()); // the same geometry is not tried again
    // Nothing measured: a cell with room for the icon and its name at the scale asked.
    EXPECT_EQ(m.CellSize(1.5, 48), deskCellForIconSize(48, 1.5));
    EXPECT_FALSE(platform::isRegularFile(cacheFile("0_0_800_600")));

    // A view whose spacing cannot be read measures no records: not valid either.
    setPrimary(QRect(0, 0, 1024, 768), 1.0);
    makeView();
    // The new geometry allows another attempt, which fails in turn and leaves neither records nor
    // a file.
    EXPECT_FALSE(m.EnsureLoaded());
    EXPECT_TRUE(m.records().empty());
    EXPECT_FALSE(platform::isRegularFile(cacheFile("0_0_1024_768")));
}

TEST_F(DeskIconMetricsTest, NoPrimaryScreenUsesTheNullRectangle)
{
    EXPECT_EQ(iconMetricsCachePath(), cacheFile("0_0_0_0"));
    setPrimary(QRect(10, -20, 30, 40), 1.0);
    EXPECT_EQ(iconMetricsCachePath(), cacheFile("10_-20_30_40"));
}

TEST_F(DeskIconMetricsTest, FromJsonReadsTheRecords)
{
    DeskIconMetrics m;
    EXPECT_FALSE(m.FromJson(""));
    ASSERT_TRUE(m.FromJson(cacheText(1.25, 75, 90)));
    const std::vector<IconMetricsRecord> r = m.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].iconSize, 48);
    EXPECT_EQ(r[1].cellWidth, 75);
    EXPECT_EQ(r[1].cellHeight, 90);
    EXPECT_EQ(m.scale(), 1.25);
    // Written back, "timeStamp" is a number (the layout documents write theirs as text).
    EXPECT_EQ(m.ToJson(), cacheText(1.25, 75, 90));
    // A width given as text is refused.
    EXPECT_FALSE(m.FromJson("{\"data\":[{\"w\":\"wide\"}]}"));
}

TEST_F(DeskIconMetricsTest, ReadShellDesktopView)
{
    ShellDeskIconInfo info;
    EXPECT_FALSE(readShellDesktopView(info));
    auto v = makeView();
    v->autoArrange = true;
    // Sizes from 16 to 512 are taken as they are. 8 and 513 lie outside and are replaced by 48.
    for (const auto &c : std::vector<std::pair<int, int>>{{8, 48}, {16, 16}, {512, 512}, {513, 48}, {96, 96}}) {
        v->iconSize = c.first;
        ASSERT_TRUE(readShellDesktopView(info));
        EXPECT_EQ(info.iconSize, c.second) << c.first;
        EXPECT_TRUE(info.autoArrange);
    }
    // An unreadable view still counts as found. The size goes back to 48 and does not keep the 96
    // of the last round.
    v->readable = false;
    ASSERT_TRUE(readShellDesktopView(info));
    EXPECT_EQ(info.iconSize, 48);
}

// Both geometries measure the same spacing, so whichever one a thread meets, the answer must be 90
// x 110 doubled, 180 x 220. Another size would mean that a caller saw the records in the middle of
// a reload.
TEST_F(DeskIconMetricsTest, ConcurrentCallersSeeConsistentCells)
{
    setPrimary(QRect(0, 0, 1920, 1080), 1.0);
    auto v = measuringView();
    DeskIconMetrics m;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // One thread alone changes the screen: 800x600 at i = 0, 40, 80 and so on,
                // 1920x1080 at 20, 60 and so on.
                if (t == 0 && i % 20 == 0)
                    setPrimary(i % 40 ? QRect(0, 0, 1920, 1080) : QRect(0, 0, 800, 600), 1.0);
                // Mismatches are counted in an atomic and judged on the main thread after the
                // joins.
                if (m.CellSize(2.0, 48) != QSize(180, 220))
                    ++bad;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
