// Weather cache files: names from the coordinates, refusal of unreadable
// files, no incomplete writes, and at most one backup left after a save.
#include "dovrel/widgets/weather/WeatherCache.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/widgets/weather/WeatherRecords.h"
#include "support/TestEnv.h"

#include <QDir>

namespace {

// Each test works in its own environment, and the remembered data root is dropped on both sides of
// it, so no cache path carries over from one test to the next.
class WeatherCacheTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // Comes after the base set-up, so that the root is looked up again in the environment made
        // there.
        resetDataRootCacheForTest();
    }
    void TearDown() override
    {
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }

    // Fills in what saveWeatherCache insists on, at least one day and a fetch time other than 0.
    // Tests of refusal start from this and take one of them away.
    static WeatherSnapshot snapshotFor(double lat, double lon, const QString &name)
    {
        WeatherSnapshot s;
        s.city.name = name;
        s.city.latitude = lat;
        s.city.longitude = lon;
        s.fetched_time = 1000;
        WeatherDay d;
        d.date = QStringLiteral("2026-05-01");
        s.days.append(d);
        return s;
    }
};

} // namespace

TEST(WeatherCacheNames, CoordinateTextsAndPaths)
{
    // Three decimals, with "p" for the point and "m" for minus. The sign survives rounding to
    // zero: -0.0004 gives "m0p000" while 0 gives "0p000", so the two name different files.
    const std::pair<double, const char *> cases[] = {
        {39.9042, "39p904"}, {116.4074, "116p407"}, {-33.8688, "m33p869"}, {0, "0p000"},
        {-0.0004, "m0p000"}, {12.3456, "12p346"}, {0.0005, "0p001"},   {-180, "m180p000"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(weatherCoordText(c.first), QString::fromLatin1(c.second)) << c.first;
    }
}

TEST_F(WeatherCacheTest, PathDependsOnlyOnRoundedCoordinates)
{
    WeatherCity a;
    a.name = QStringLiteral("A");
    a.id = "1";
    a.latitude = 39.90421;
    a.longitude = -116.4074;
    WeatherCity b = a;
    b.name = QStringLiteral("B");
    b.id = "2";
    // 39.90421 and 39.90419 both round to 39.904, so the cities share one file even though their
    // names and ids differ.
    b.latitude = 39.90419;
    EXPECT_EQ(weatherCachePath(a), weatherCachePath(b));
    EXPECT_EQ(weatherCachePath(a), dataRoot() + "/weather/cache_39p904_m116p407.json");
}

TEST_F(WeatherCacheTest, SavedSnapshotLoadsBack)
{
    const WeatherSnapshot saved = snapshotFor(30.25, 120.17, QStringLiteral("杭州"));
    ASSERT_TRUE(saveWeatherCache(saved));
    WeatherSnapshot loaded;
    ASSERT_TRUE(loadWeatherCache(saved.city, loaded));
    EXPECT_TRUE(loaded == saved);
    // The styled form: indented lines.
    const std::string text = dvtest::readFile(weatherCachePath(saved.city).toStdString());
    // Three spaces of indent and the spaces around the colon come from jsoncpp's styled writer;
    // compact output would not match.
    EXPECT_NE(text.find("\n   \"air\" : {"), std::string::npos) << text;
}

TEST_F(WeatherCacheTest, UnreadableFilesAreRefused)
{
    const WeatherSnapshot s = snapshotFor(1, 2, QStringLiteral("X"));
    const std::string path = weatherCachePath(s.city).toStdString();
    // From no content at all, through cut-off text and wrong top-level types, to an object that
    // parses but holds nothing except a version. Parsing alone is therefore not enough for a load
    // to succeed.
    const char *contents[] = {"", "null", "plain text", "{\"version\":9", "[]", "{\"version\":9}"};
    for (const char *content : contents) {
        ASSERT_TRUE(dvtest::writeFile(path, content));
        // Filled beforehand to show that a failed load leaves the caller's snapshot as it was.
        WeatherSnapshot out = snapshotFor(5, 5, QStringLiteral("kept"));
        EXPECT_FALSE(loadWeatherCache(s.city, out)) << content;
        EXPECT_EQ(out.city.name, QStringLiteral("kept"));
    }
    // With the file gone, the load must also report failure.
    dvtest::removeTree(path);
    WeatherSnapshot out;
    EXPECT_FALSE(loadWeatherCache(s.city, out));
}

TEST_F(WeatherCacheTest, IncompleteSnapshotNeverOverwritesAGoodFile)
{
    const WeatherSnapshot good = snapshotFor(1, 2, QStringLiteral("good"));
    ASSERT_TRUE(saveWeatherCache(good));
    // Both broken copies keep the good snapshot's coordinates and so its path; a write that went
    // through would replace the good file.
    WeatherSnapshot noDays = good;
    noDays.days.clear();
    noDays.city.name = QStringLiteral("bad");
    EXPECT_FALSE(saveWeatherCache(noDays));
    WeatherSnapshot notFetched = good;
    notFetched.fetched_time = 0;
    EXPECT_FALSE(saveWeatherCache(notFetched));
    WeatherSnapshot loaded;
    ASSERT_TRUE(loadWeatherCache(good.city, loaded));
    EXPECT_EQ(loaded.city.name, QStringLiteral("good"));
}

TEST_F(WeatherCacheTest, OnlyTheLastWrittenCityKeepsABackup)
{
    WeatherSnapshot a = snapshotFor(1, 1, QStringLiteral("A"));
    WeatherSnapshot b = snapshotFor(2, 2, QStringLiteral("B"));
    ASSERT_TRUE(saveWeatherCache(a));
    // The first save of a city has no earlier file to back up; this second one does.
    a.fetched_time = 2000;
    ASSERT_TRUE(saveWeatherCache(a)); // leaves A's backup
    ASSERT_TRUE(saveWeatherCache(b));
    b.fetched_time = 3000;
    ASSERT_TRUE(saveWeatherCache(b));
    // Sorted by name, so the comparison does not depend on the order the file system returns. A's
    // backup must be gone by now, and B's second save has left its own.
    const QStringList names = QDir(weatherCacheDir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{"cache_1p000_1p000.json", "cache_2p000_2p000.json",
                                  "cache_2p000_2p000.json.bak"}));
    // Removes the backup but must leave both cities' cache files, hence the count of 2.
    cleanWeatherCacheBackups();
    EXPECT_EQ(QDir(weatherCacheDir()).entryList(QDir::Files).size(), 2);
}
