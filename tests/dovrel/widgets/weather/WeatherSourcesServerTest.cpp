// The weather sources against a loopback server standing in for the outside
// services: the requests sent, the merge of both sources, each source down,
// the quake feed failing, city search, and the cached city list.
#include "dovrel/widgets/weather/ChinaWeatherSource.h"
#include "dovrel/widgets/weather/WeatherCache.h"
#include "dovrel/widgets/weather/OpenMeteoSource.h"
#include "dovrel/widgets/weather/WeatherProvider.h"

#include "WeatherFixtures.h"
#include "WidgetTestClock.h"
#include "dovrel/core/data/DataRoot.h"
#include "RoutedServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utime.h>

using namespace weatherfixture;

namespace {

using widgettest::kClosedPort;

// Gives each test its own loopback server with good default replies, and points every service
// address at it through environment variables. A test then breaks one route or one address and
// checks what the sources make of it.
class WeatherSourcesServerTest : public widgettest::ClockedTest {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, because the steps between use env().
        ClockedTest::SetUp();
        resetDataRootCacheForTest();
        widgettest::RoutedServer::bypassProxies(env());
        // Routes are keyed by path alone, and the query string is ignored in the lookup. The June
        // calendar (202606) is requested too but has no route here, so the default fetch already
        // runs with one calendar missing. City search has no default route either; its test adds
        // one.
        server_ = std::make_unique<widgettest::RoutedServer>(std::map<std::string, std::pair<int, std::string>>{
            {"/weather2020/search/city.js", {200, cityScript()}},
            {"/weather_index/101210101.html", {200, indexScript()}},
            {"/calendar_new/2026/101210101_202605.html", {200, mayCalendar()}},
            {"/weather1d/101210101.shtml", {200, dayPage()}},
            {"/v1/forecast", {200, standardForecast()}},
            {"/v1/air-quality", {200, airQuality()}},
            {"/data/data.json", {200, quakeFeed()}},
        });
        // All seven variables get the same base, so only the path tells which service a request
        // was meant for.
        const std::string base = server_->url("");
        for (const char *var : {"DOVREL_OPENMETEO_FORECAST_URL", "DOVREL_OPENMETEO_AIR_URL",
                                "DOVREL_OPENMETEO_GEOCODING_URL", "DOVREL_QUAKE_FEED_URL",
                                "DOVREL_CHINAWEATHER_SCRIPT_URL", "DOVREL_CHINAWEATHER_DATA_URL",
                                "DOVREL_CHINAWEATHER_PAGE_URL"}) {
            env().setVar(var, base);
        }
    }
    void TearDown() override
    {
        server_.reset();
        resetDataRootCacheForTest();
        ClockedTest::TearDown();
    }

    // Changes a reply while the server is running, so one test can go through several failures.
    void route(const std::string &path, int status, const std::string &body) { server_->route(path, status, body); }
    // Makes only the Chinese site unreachable. Open-Meteo and the quake feed keep answering,
    // because their variables still hold the server's address.
    void closeSite()
    {
        for (const char *var : {"DOVREL_CHINAWEATHER_SCRIPT_URL", "DOVREL_CHINAWEATHER_DATA_URL",
                                "DOVREL_CHINAWEATHER_PAGE_URL"}) {
            env().setVar(var, kClosedPort);
        }
    }
    // Returns the first recorded request whose target starts with the prefix, so callers can leave
    // out the query, or null if there is none. The pointer refers into requests_, which the next
    // call overwrites; finish with one result before asking for another.
    const dvtest::HttpRequest *requestFor(const std::string &pathPrefix) const
    {
        requests_ = server_->requests();
        for (const dvtest::HttpRequest &r : requests_) {
            if (r.target.rfind(pathPrefix, 0) == 0) {
                return &r;
            }
        }
        return nullptr;
    }
    static std::string header(const dvtest::HttpRequest *r, const char *name)
    {
        const auto it = r->headers.find(name);
        return it == r->headers.end() ? std::string("<none>") : it->second;
    }

    // The full name exercises the short-name match of the site's city list.
    static WeatherCity hangzhou() { return weatherfixture::hangzhou(QStringLiteral("杭州市")); }
    // Sets the file time to noon, local time, of the given date. With the test clock at 14:20 on 1
    // May, a file dated 1 April is 30 days and 2 h 20 min old. A failed ASSERT leaves only this
    // helper, not the calling test.
    static void setModified(const QString &path, const QDate &date)
    {
        struct utimbuf times {};
        times.actime = times.modtime = QDateTime(date, QTime(12, 0)).toSecsSinceEpoch();
        ASSERT_EQ(utime(path.toLocal8Bit().constData(), &times), 0);
    }

    std::unique_ptr<widgettest::RoutedServer> server_;
    // Keeps the copy that requestFor() returns pointers into. It is mutable because that method is
    // const.
    mutable std::vector<dvtest::HttpRequest> requests_;
};

} // namespace

// Both kinds of service are checked for how they are addressed: Open-Meteo and the quake feed see
// the program's own user agent, the site sees a browser-like one. The site's pages also get a
// referer, while its city list does not.
TEST_F(WeatherSourcesServerTest, RequestsCarryTheirQueriesAndHeaders)
{
    WeatherSnapshot s;
    ASSERT_TRUE(weatherProvider()->fetch(hangzhou(), s, nullptr));

    const dvtest::HttpRequest *forecast = requestFor("/v1/forecast");
    ASSERT_NE(forecast, nullptr);
    // The whole target is compared, so parameter order and the four decimals of the coordinates
    // are fixed as well.
    EXPECT_EQ(forecast->target,
              "/v1/forecast?latitude=30.2500&longitude=120.1700&current=temperature_2m,apparent_temperature,"
              "relative_humidity_2m,weather_code,wind_speed_10m,wind_direction_10m&hourly=temperature_2m,"
              "weather_code&daily=weather_code,temperature_2m_max,temperature_2m_min,sunrise,sunset,"
              "wind_speed_10m_max,wind_direction_10m_dominant&timezone=auto&forecast_days=15");
    EXPECT_EQ(header(forecast, "user-agent"), "dovrel");
    EXPECT_EQ(header(forecast, "referer"), "<none>");
    const dvtest::HttpRequest *air = requestFor("/v1/air-quality");
    ASSERT_NE(air, nullptr);
    EXPECT_EQ(air->target, "/v1/air-quality?latitude=30.2500&longitude=120.1700&current=pm2_5,pm10"
                           "&hourly=pm2_5,pm10&timezone=auto&forecast_days=5");
    const dvtest::HttpRequest *quakes = requestFor("/data/data.json");
    ASSERT_NE(quakes, nullptr);
    EXPECT_EQ(header(quakes, "user-agent"), "dovrel");

    const dvtest::HttpRequest *cityList = requestFor("/weather2020/search/city.js");
    ASSERT_NE(cityList, nullptr);
    EXPECT_EQ(header(cityList, "user-agent"), "Mozilla/5.0");
    EXPECT_EQ(header(cityList, "referer"), "<none>");
    // The expected referer is the server's root with its trailing slash, so it follows the
    // configured address instead of a fixed host name.
    const std::string home = server_->url("/");
    for (const char *path : {"/weather_index/101210101.html", "/calendar_new/2026/101210101_202605.html",
                             "/calendar_new/2026/101210101_202606.html", "/weather1d/101210101.shtml"}) {
        const dvtest::HttpRequest *r = requestFor(path);
        ASSERT_NE(r, nullptr) << path;
        EXPECT_EQ(header(r, "user-agent"), "Mozilla/5.0") << path;
        EXPECT_EQ(header(r, "referer"), home) << path;
    }
    // The exact total also rules out repeated requests, which the lookups by prefix would not
    // notice.
    EXPECT_EQ(server_->requests().size(), 8u); // the city list, index, two calendars, day page, forecast, air, quakes
}

TEST_F(WeatherSourcesServerTest, BothSourcesMerge)
{
    WeatherSnapshot s;
    // A preset text shows whether a successful fetch writes to the error; it must leave it alone.
    LateText error = QStringLiteral("untouched");
    ASSERT_TRUE(weatherProvider()->fetch(hangzhou(), s, &error));
    EXPECT_EQ(error.text(), "untouched");
    EXPECT_EQ(s.provider, "china-weather+open-meteo");
    // The id becomes the station code found in the site's city list, while the name stays as the
    // caller gave it.
    EXPECT_EQ(s.city.id, "101210101");
    EXPECT_EQ(s.city.name, QStringLiteral("杭州市"));
    EXPECT_EQ(s.fetched_time, widgettest::kMay1At1420);
    // Current conditions from the site, the felt temperature from Open-Meteo.
    EXPECT_EQ(s.current.temperature, 23.5);
    EXPECT_EQ(s.current.humidity, 45);
    EXPECT_EQ(s.current.code, 2);
    EXPECT_EQ(s.current.condition, QStringLiteral("多云"));
    EXPECT_EQ(s.current.time, "2026-05-01T14:30");
    EXPECT_EQ(s.current.apparent, 17.25);
    EXPECT_TRUE(s.current.apparent_valid);
    // The site's AQI, Open-Meteo's concentrations.
    EXPECT_EQ(s.air.aqi, 73);
    EXPECT_EQ(s.air.pm25, 36);
    EXPECT_EQ(s.air.pm10, 52.5);
    // The site's hours: 26 °C at 11:00 and 22 °C at 15:00 give 23 °C at 14:00.
    ASSERT_EQ(s.hours.size(), 24);
    EXPECT_EQ(s.hours[0].time, "2026-05-01T14:00");
    // The value lies on the straight line between the two known hours: 14:00 is three of the four
    // hours along, so 26 + (22 - 26) * 3 / 4 = 23.
    EXPECT_EQ(s.hours[0].temperature, 23);
    EXPECT_EQ(s.hours[1].temperature, 22);
    // Index days first, calendar days after, each date once, past dates dropped.
    QStringList dates;
    for (const WeatherDay &d : s.days) {
        dates << d.date;
    }
    EXPECT_EQ(dates, (QStringList{"2026-05-01", "2026-05-02", "2026-05-03", "2026-05-04", "2026-05-15"}));
    EXPECT_EQ(s.days[1].temp_max, 27); // the index script's 05-02, not the calendar's
    EXPECT_EQ(s.days[0].sunrise, "2026-05-01T05:10");
    EXPECT_EQ(s.days[4].sunset, "2026-05-15T19:04");
    EXPECT_EQ(s.days[0].air_aqi, 50);
    EXPECT_EQ(s.days[1].air_aqi, 131);
    // A day without air data holds -1, so it cannot be taken for an AQI of 0.
    EXPECT_EQ(s.days[2].air_aqi, -1);
    EXPECT_TRUE(s.quake_ok);
    EXPECT_EQ(s.quakes.size(), 3);
}

// Sun times are joined to the site's days by date. A day beyond the end of the forecast stays in
// the list with empty texts instead of being dropped.
TEST_F(WeatherSourcesServerTest, SiteDayWithoutOpenMeteoDateKeepsEmptySunTimes)
{
    // Three forecast days cover 1 to 3 May. The site's fourth and fifth days, 4 and 15 May,
    // therefore find no match.
    route("/v1/forecast", 200, forecast("2026-05-01T14:15", QDateTime(QDate(2026, 5, 1), QTime(0, 0)), 48, 3));
    WeatherSnapshot s;
    ASSERT_TRUE(weatherProvider()->fetch(hangzhou(), s, nullptr));
    EXPECT_EQ(s.days[2].sunrise, "2026-05-03T05:12");
    EXPECT_TRUE(s.days[3].sunrise.isEmpty());
    EXPECT_TRUE(s.days[4].sunset.isEmpty());
}

// Losing the site is no failure as long as Open-Meteo answers: fetch() returns true and writes no
// error.
TEST_F(WeatherSourcesServerTest, SiteDownGivesOpenMeteoAlone)
{
    closeSite();
    WeatherSnapshot s;
    LateText error = QStringLiteral("untouched");
    ASSERT_TRUE(weatherProvider()->fetch(hangzhou(), s, &error));
    EXPECT_EQ(error.text(), "untouched");
    EXPECT_EQ(s.provider, "open-meteo");
    // No station code was looked up successfully, so the city keeps the id it came with.
    EXPECT_EQ(s.city.id, "1808926");
    EXPECT_EQ(s.current.temperature, 18.5);
    // The air request asks only for PM2.5 and PM10, so this AQI is derived from concentrations;
    // the site's own figure would be 73.
    EXPECT_EQ(s.air.aqi, 51);
    EXPECT_EQ(s.days.size(), 15);
    EXPECT_EQ(s.hours[0].time, "2026-05-01T14:00");
    EXPECT_TRUE(s.quake_ok);
}

TEST_F(WeatherSourcesServerTest, OnlyTheSiteGivesItsOwnProvider)
{
    route("/v1/forecast", 500, "");
    WeatherSnapshot s;
    ASSERT_TRUE(weatherProvider()->fetch(hangzhou(), s, nullptr));
    EXPECT_EQ(s.provider, "china-weather");
    // The site supplies no felt temperature. The 0 is only a filler, and apparent_valid is what
    // tells it from a real 0 °C.
    EXPECT_EQ(s.current.apparent, 0);
    EXPECT_FALSE(s.current.apparent_valid);
    // The air quality route still answers, yet without the forecast the daily AQI is not filled
    // in.
    EXPECT_EQ(s.days[0].air_aqi, -1);
}

TEST_F(WeatherSourcesServerTest, BothDownReportTheSitesMessage)
{
    closeSite();
    route("/v1/forecast", 503, "");
    WeatherSnapshot s;
    // A marker in the output shows that a failed fetch leaves the caller's snapshot as it was.
    s.provider = QStringLiteral("kept");
    LateText error;
    EXPECT_FALSE(weatherProvider()->fetch(hangzhou(), s, &error));
    // Without the site's city list nothing says the city is missing: the
    // network is what failed.
    EXPECT_EQ(error.text(), QStringLiteral("网络请求失败，请检查网络连接"));
    EXPECT_EQ(s.provider, "kept");

    // The site reachable but its index script failing: its own message.
    env().setVar("DOVREL_CHINAWEATHER_SCRIPT_URL", server_->url(""));
    // The other two site variables still hold kClosedPort, so the city list now loads and the
    // failure comes one step later.
    EXPECT_FALSE(weatherProvider()->fetch(hangzhou(), s, &error));
    EXPECT_EQ(error.text(), QStringLiteral("网络请求失败，请检查网络连接"));

    // A default-constructed city gets a message of its own, although both sources are still
    // failing here.
    WeatherCity nameless;
    EXPECT_FALSE(weatherProvider()->fetch(nameless, s, &error));
    EXPECT_EQ(error.text(), QStringLiteral("城市信息无效"));
}

TEST_F(WeatherSourcesServerTest, AJunkCityListIsAListWithoutTheCityNotANetworkFailure)
{
    // The list downloads (200) but is no JSON object: the city has no
    // station code there. Open-Meteo down too, so the site's message is the one shown.
    route("/v1/forecast", 503, "");
    // The rows fail at different points: valid JSON of the wrong type, text with no brace at all,
    // and an object that is never closed.
    const struct {
        const char *why;
        std::string body;
    } rows[] = {
        {"a JSON array", R"(["浙江", "杭州", "101210101"])"},
        {"garbage", "<html><body>502 Bad Gateway</body></html>"},
        {"a brace that opens no object", "var city_data = {\"浙江\": [1, 2"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        // Without this, a list stored by an earlier step could answer in place of the reply set
        // for this row.
        QFile::remove(cityScriptCachePath());
        route("/weather2020/search/city.js", 200, row.body);
        // Starts as the opposite of the expected value, so the check passes only if findAreaId()
        // sets it.
        bool listLoaded = false;
        EXPECT_EQ(findAreaId(hangzhou(), listLoaded), "");
        EXPECT_TRUE(listLoaded) << "a list came, without the city";
        WeatherSnapshot s;
        s.provider = QStringLiteral("kept");
        LateText error;
        EXPECT_FALSE(weatherProvider()->fetch(hangzhou(), s, &error));
        EXPECT_EQ(error.text(), QStringLiteral("找不到这个城市的天气站编码"));
        EXPECT_EQ(s.provider, "kept");
    }
    // Only a list that cannot be downloaded is the network's failure.
    QFile::remove(cityScriptCachePath());
    route("/weather2020/search/city.js", 500, "");
    LateText error;
    WeatherSnapshot s;
    EXPECT_FALSE(weatherProvider()->fetch(hangzhou(), s, &error));
    EXPECT_EQ(error.text(), QStringLiteral("网络请求失败，请检查网络连接"));
}

TEST_F(WeatherSourcesServerTest, FailingQuakeFeedStillFetches)
{
    // One reply is an HTTP error, the other is valid JSON of an unexpected shape. Both must clear
    // quake_ok, which is how a failed feed differs from one that lists no quakes.
    const std::pair<int, std::string> replies[] = {{500, ""}, {200, "{\"not\":\"a list\"}"}};
    for (const auto &reply : replies) {
        route("/data/data.json", reply.first, reply.second);
        WeatherSnapshot s;
        ASSERT_TRUE(weatherProvider()->fetch(hangzhou(), s, nullptr));
        EXPECT_FALSE(s.quake_ok);
        EXPECT_TRUE(s.quakes.isEmpty());
    }
}

TEST_F(WeatherSourcesServerTest, CitySearch)
{
    // The list starts with one city, so the check below proves that an empty query clears it. Such
    // a query succeeds without sending a request.
    QList<WeatherCity> cities{hangzhou()};
    ASSERT_TRUE(weatherProvider()->searchCity(QString(), cities, nullptr));
    EXPECT_TRUE(cities.isEmpty());
    EXPECT_TRUE(server_->requests().empty());

    std::string results = R"({"results":[)";
    // Twelve results, C0 to C11, are sent although the request asks for 10. The client has to cut
    // the list itself, which leaves C9 as the last entry.
    for (int i = 0; i < 12; ++i) {
        results += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"C)" +
                   std::to_string(i) + R"("})";
    }
    results += "]}";
    route("/v1/search", 200, results);
    ASSERT_TRUE(weatherProvider()->searchCity(QStringLiteral("杭州 a-b_c.d~e/f"), cities, nullptr));
    ASSERT_EQ(cities.size(), 10);
    EXPECT_EQ(cities[9].name, "C9");
    const dvtest::HttpRequest *search = requestFor("/v1/search");
    ASSERT_NE(search, nullptr);
    // The name is percent-encoded as UTF-8: 杭 becomes %E6%9D%AD, the space %20 and the slash %2F.
    // Letters and the characters - _ . ~ stay as they are.
    EXPECT_EQ(search->target,
              "/v1/search?name=%E6%9D%AD%E5%B7%9E%20a-b_c.d~e%2Ff&count=10&language=zh&format=json");
    EXPECT_EQ(header(search, "user-agent"), "dovrel");

    LateText error;
    // A 200 reply that cannot be read is reported as a failed search, and an unreachable server as
    // a network failure.
    route("/v1/search", 200, "<html>");
    EXPECT_FALSE(weatherProvider()->searchCity(QStringLiteral("x"), cities, &error));
    EXPECT_EQ(error.text(), QStringLiteral("城市搜索失败"));
    env().setVar("DOVREL_OPENMETEO_GEOCODING_URL", kClosedPort);
    EXPECT_FALSE(weatherProvider()->searchCity(QStringLiteral("x"), cities, &error));
    EXPECT_EQ(error.text(), QStringLiteral("网络请求失败，请检查网络连接"));
    // Both failed searches leave the ten earlier results in place.
    EXPECT_EQ(cities.size(), 10);
}

// A match needs both the province and the city, each with or without its suffix. An empty name, an
// empty province or the wrong province gives an empty id, not the nearest candidate.
TEST_F(WeatherSourcesServerTest, AreaIdLookup)
{
    struct Case {
        const char *name, *admin, *areaId;
    };
    const Case cases[] = {
        {"杭州市", "浙江省", "101210101"}, {"杭州", "浙江", "101210101"}, {"北京", "北京市", "101010100"},
        {"湖州", "浙江省", ""},            {"宁波市", "浙江省", ""},      {"温州", "浙江省", ""},
        {"杭州", "", ""},                  {"", "浙江省", ""},            {"杭州", "江苏省", ""},
    };
    for (const Case &c : cases) {
        WeatherCity city;
        city.name = QString::fromUtf8(c.name);
        city.admin = QString::fromUtf8(c.admin);
        EXPECT_EQ(findAreaId(city), c.areaId) << c.name << " " << c.admin;
    }
    // The list was downloaded once and then read from its cache file.
    int downloads = 0;
    for (const dvtest::HttpRequest &r : server_->requests()) {
        // The comparison adds 1 for each matching request; the nine lookups above must add up to a
        // single download.
        downloads += r.target == "/weather2020/search/city.js";
    }
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(dvtest::readFile(cityScriptCachePath().toStdString()), cityScript());
}

TEST_F(WeatherSourcesServerTest, CityListCacheAge)
{
    const QString path = cityScriptCachePath();
    // The code 999999999 differs from the one the server's list gives, so each result shows which
    // list was used.
    const std::string old = R"({"浙江":{"杭州":{"杭州":{"AREAID":"999999999"}}}})";
    ASSERT_TRUE(QDir().mkpath(weatherCacheDir()));
    ASSERT_TRUE(dvtest::writeFile(path.toStdString(), old));

    // 30 days old: still used, nothing downloaded.
    setModified(path, QDate(2026, 4, 1));
    // With the clock at 1 May this file is just over 30 days old, the last whole day still
    // accepted.
    EXPECT_EQ(findAreaId(hangzhou()), "999999999");
    EXPECT_TRUE(server_->requests().empty());

    // 31 days old and the download failing: the old file is not used.
    setModified(path, QDate(2026, 3, 31));
    route("/weather2020/search/city.js", 500, "");
    // Starts as true, so the false expected below must have been written by the lookup.
    bool listLoaded = true;
    EXPECT_EQ(findAreaId(hangzhou(), listLoaded), "");
    EXPECT_FALSE(listLoaded) << "no list: the city is not known to be missing";
    // A failed download must not damage or delete the stored file, even though it is too old to
    // use.
    EXPECT_EQ(dvtest::readFile(path.toStdString()), old);

    // 31 days old and the download working: replaced.
    route("/weather2020/search/city.js", 200, cityScript());
    EXPECT_EQ(findAreaId(hangzhou()), "101210101");
    EXPECT_EQ(dvtest::readFile(path.toStdString()), cityScript());
    WeatherCity missing = hangzhou();
    missing.name = QStringLiteral("宁波市");
    EXPECT_EQ(findAreaId(missing, listLoaded), "");
    EXPECT_TRUE(listLoaded) << "the list came, the city is not in it";
    // Replacing the list leaves no backup file beside it.
    EXPECT_FALSE(QFileInfo::exists(path + ".bak"));
}

// A cached list that cannot be parsed counts as absent: it is downloaded again and overwritten,
// whatever its age.
TEST_F(WeatherSourcesServerTest, TornCityListIsFetchedAgain)
{
    const QString path = cityScriptCachePath();
    ASSERT_TRUE(QDir().mkpath(weatherCacheDir()));
    const std::string full = cityScript();
    ASSERT_TRUE(dvtest::writeFile(path.toStdString(), full.substr(0, full.size() / 2)));
    // The file is dated the same day as the test clock, so its age cannot be what triggers the
    // download.
    setModified(path, QDate(2026, 5, 1));
    EXPECT_EQ(findAreaId(hangzhou()), "101210101");
    EXPECT_EQ(dvtest::readFile(path.toStdString()), full);
}
