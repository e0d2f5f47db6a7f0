// Parsers of the weather replies, on hand-written payloads: the Open-Meteo
// forecast, air quality and geocoding, the quake feed, and the second site's
// observation, day lists and hourly interpolation.
#include "dovrel/widgets/weather/ChinaWeatherSource.h"
#include "dovrel/widgets/weather/OpenMeteoSource.h"

#include "WeatherFixtures.h"
#include "WidgetTestClock.h"

#include <gtest/gtest.h>

using namespace weatherfixture;

namespace {

// Runs on a fixed clock of 1 May 2026, 14:20. Several parsers read the clock to choose the first
// hour or drop old dates, so tests that need another moment shift it with setFixedNow.
class WeatherParsersTest : public widgettest::ClockedTest {
protected:
    static QDateTime may1(int hour)
    {
        return QDateTime(QDate(2026, 5, 1), QTime(hour, 0));
    }
};

} // namespace

TEST_F(WeatherParsersTest, ForecastStartsAtTheCurrentHour)
{
    WeatherSnapshot s;
    ASSERT_TRUE(parseOpenMeteoForecast(standardForecast(), hangzhou(), s, nullptr));
    EXPECT_EQ(s.provider, "open-meteo");
    EXPECT_EQ(s.fetched_time, widgettest::kMay1At1420);
    EXPECT_TRUE(s.city == hangzhou());
    EXPECT_EQ(s.current.temperature, 18.5);
    EXPECT_EQ(s.current.apparent, 17.25);
    EXPECT_TRUE(s.current.apparent_valid);
    EXPECT_EQ(s.current.humidity, 63);
    EXPECT_EQ(s.current.code, 3);
    EXPECT_EQ(s.current.wind_direction, 135);
    EXPECT_EQ(s.current.time, "2026-05-01T14:15");
    EXPECT_TRUE(s.current.condition.isEmpty());
    ASSERT_EQ(s.hours.size(), 24);
    // The current time keeps its minutes, 14:15, yet the list starts at 14:00: the entry is
    // matched by hour, not by equal text.
    EXPECT_EQ(s.hours.first().time, "2026-05-01T14:00");
    EXPECT_EQ(s.hours.first().temperature, 14);
    EXPECT_EQ(s.hours.first().code, 61);
    ASSERT_EQ(s.days.size(), 15);
    EXPECT_EQ(s.days[0].wind_direction, 90);
    EXPECT_EQ(s.days[1].wind_direction, 0); // past the end of its array
    EXPECT_EQ(s.days[14].date, "2026-05-15");
    EXPECT_EQ(s.days[3].sunrise, "2026-05-04T05:13");
    // The forecast leaves the daily air index at -1, the mark for no value; parseOpenMeteoAir
    // fills it in.
    EXPECT_EQ(s.days[3].air_aqi, -1);
}

TEST_F(WeatherParsersTest, ForecastHourEdges)
{
    // hours is the length of the hourly series and temperatures that of its temperature array,
    // with -1 for a full one. The generated temperatures equal the entry's index, so
    // lastTemperature tells which entry ended the list.
    struct Case {
        QString current;
        QDateTime first;
        int hours;
        int temperatures;
        int expectedHours;
        QString expectedFirst;
        double lastTemperature;
    };
    // The list holds at most 24 hours. Thirty entries read from index 0 end at index 23; forty
    // read from 20:00, index 20, end at 39; ten entries with four temperatures all stay, and index
    // 9 reads as 0.
    const Case cases[] = {
        // The current hour is not in the series: from its first entry.
        {"2026-05-03T10:00", may1(0), 30, -1, 24, "2026-05-01T00:00", 23},
        // The current hour is the 20th entry from the end: 20 hours.
        {"2026-05-01T20:30", may1(0), 40, -1, 20, "2026-05-01T20:00", 39},
        // A shorter temperature array gives 0 °C, not fewer hours.
        {"2026-05-01T00:00", may1(0), 10, 4, 10, "2026-05-01T00:00", 0},
    };
    for (const Case &c : cases) {
        WeatherSnapshot s;
        ASSERT_TRUE(parseOpenMeteoForecast(forecast(c.current, c.first, c.hours, 1, c.temperatures), hangzhou(), s,
                                           nullptr));
        ASSERT_EQ(s.hours.size(), c.expectedHours) << c.current.toStdString();
        EXPECT_EQ(s.hours.first().time, c.expectedFirst);
        EXPECT_EQ(s.hours.last().temperature, c.lastTemperature);
    }
}

TEST_F(WeatherParsersTest, ForecastFailuresKeepTheOutput)
{
    struct Case {
        std::string body;
        const char *error;
    };
    // Text that is not JSON, a root that is not an object and brackets nested 2000 deep share one
    // error. A missing or non-object current part has its own, although daily is present. The last
    // error comes from forecasts built with -1 or 0 as the fourth argument.
    const Case cases[] = {
        {"not json", "天气数据解析失败"},
        {"[1,2]", "天气数据解析失败"},
        {R"({"daily":{"time":["2026-05-01"]}})", "天气数据缺少实时部分"},
        {R"({"current":5,"daily":{"time":["2026-05-01"]}})", "天气数据缺少实时部分"},
        {forecast("2026-05-01T14:00", may1(0), 24, -1), "天气数据不完整"},
        {forecast("2026-05-01T14:00", may1(0), 24, 0), "天气数据不完整"},
        {std::string(2000, '[') + std::string(2000, ']'), "天气数据解析失败"},
    };
    for (const Case &c : cases) {
        WeatherSnapshot s;
        // A marker in the output: a parser that wrote to the snapshot before finishing its checks
        // would overwrite it.
        s.provider = QStringLiteral("kept");
        LateText error;
        EXPECT_FALSE(parseOpenMeteoForecast(c.body, hangzhou(), s, &error)) << c.body.substr(0, 60);
        EXPECT_EQ(error.text(), QString::fromUtf8(c.error));
        EXPECT_EQ(s.provider, "kept");
    }
    // Values of unexpected types read as 0.
    WeatherSnapshot s;
    // A wrong type costs only its own field. Text, arrays and objects read as 0 where a number is
    // expected, the number 1400 becomes text, and the one hour stays although its time is an
    // object.
    ASSERT_TRUE(parseOpenMeteoForecast(
        R"({"current":{"temperature_2m":"hot","weather_code":[1],"time":1400},"hourly":{"time":[{}]},
            "daily":{"time":["2026-05-01"],"temperature_2m_max":"x","weather_code":{}}})",
        hangzhou(), s, nullptr));
    EXPECT_EQ(s.current.temperature, 0);
    EXPECT_EQ(s.current.code, 0);
    EXPECT_EQ(s.current.time, "1400");
    EXPECT_EQ(s.days[0].temp_max, 0);
    EXPECT_EQ(s.hours.size(), 1);
}

TEST_F(WeatherParsersTest, AirQualityCurrentAndDailyMeans)
{
    QList<WeatherDay> days;
    for (const char *date : {"2026-05-01", "2026-05-02", "2026-05-06"}) {
        WeatherDay d;
        d.date = QString::fromLatin1(date);
        days.append(d);
    }
    WeatherAir air;
    ASSERT_TRUE(parseOpenMeteoAir(airQuality(), air, days));
    EXPECT_EQ(air.aqi, 51);
    EXPECT_EQ(air.pm25, 36);
    EXPECT_EQ(air.pm10, 52.5);
    EXPECT_EQ(days[0].air_aqi, 50);
    EXPECT_EQ(days[1].air_aqi, 131);
    // 05-06 gets no value from the payload, so it keeps -1.
    EXPECT_EQ(days[2].air_aqi, -1);

    // Only a current value: days untouched.
    QList<WeatherDay> untouched = days.mid(2);
    WeatherAir onlyCurrent;
    // The payload has no index of its own; 51 is worked out from the PM2.5 value of 36. A missing
    // PM10 reads as 0 and does not fail the parse.
    ASSERT_TRUE(parseOpenMeteoAir(R"({"current":{"pm2_5":36}})", onlyCurrent, untouched));
    EXPECT_EQ(onlyCurrent.aqi, 51);
    EXPECT_EQ(onlyCurrent.pm10, 0);
    EXPECT_EQ(untouched[0].air_aqi, -1);

    WeatherAir none;
    // A number sent as text does not count: "36" leaves no usable value, so the call returns false
    // and the index keeps its default of -1.
    EXPECT_FALSE(parseOpenMeteoAir(R"({"current":{"pm2_5":"36"}})", none, untouched));
    EXPECT_FALSE(parseOpenMeteoAir("[]", none, untouched));
    EXPECT_EQ(none.aqi, -1);
}

TEST_F(WeatherParsersTest, GeocodingResults)
{
    // The list starts filled because a reply without results is a successful search with no hits,
    // and must clear what was there.
    QList<WeatherCity> cities{hangzhou()};
    ASSERT_TRUE(parseGeocodingResults(R"({"generationtime_ms":0.5})", cities, nullptr));
    EXPECT_TRUE(cities.isEmpty());

    // Imitates a name decoded wrongly once: the six UTF-8 bytes of the two characters become six
    // Latin-1 characters, which toStdString encodes again as twelve bytes. The parser must undo
    // this yet leave the correct text in admin alone.
    const QString latin1Name = QString::fromLatin1(QStringLiteral("杭州").toUtf8());
    const std::string body = R"({"results":[{"id":1808926,"name":")" + latin1Name.toStdString() +
                             R"(","admin1":"浙江省","country":"中国","latitude":30.29365,"longitude":120.16142,
        "timezone":"Asia/Shanghai"},{"id":-5,"name":""},{"id":"x","name":"Paris","latitude":"48"},
        {"id":-42,"name":"Neg"},{"id":7.9,"name":"Real"}]})";
    ASSERT_TRUE(parseGeocodingResults(body, cities, nullptr));
    // Five entries go in; the one with an empty name is dropped, so the indexes below count the
    // kept ones.
    ASSERT_EQ(cities.size(), 4);
    EXPECT_EQ(cities[0].id, "1808926");
    EXPECT_EQ(cities[0].name, QStringLiteral("杭州"));
    EXPECT_EQ(cities[0].admin, QStringLiteral("浙江省"));
    EXPECT_EQ(cities[0].timezone, "Asia/Shanghai");
    EXPECT_DOUBLE_EQ(cities[0].latitude, 30.29365);
    // An id that is not a number becomes empty but the city stays, and a latitude sent as text
    // reads as 0.
    EXPECT_EQ(cities[1].id, "");
    EXPECT_EQ(cities[1].latitude, 0);
    EXPECT_EQ(cities[2].id, "-42");
    // A fractional id is cut, not rounded: 7.9 gives 7.
    EXPECT_EQ(cities[3].id, "7");

    LateText error;
    EXPECT_FALSE(parseGeocodingResults("[]", cities, &error));
    EXPECT_EQ(error.text(), QStringLiteral("城市搜索失败"));
    EXPECT_EQ(cities.size(), 4);
}

TEST_F(WeatherParsersTest, QuakeFilters)
{
    QList<QuakeEvent> quakes;
    ASSERT_TRUE(parseQuakeFeed(quakeFeed(), hangzhou(), quakes));
    // Four pass (金华 05-01, 临安 04-30, 湖州 04-29, 宁波 04-28): the three newest stay.
    ASSERT_EQ(quakes.size(), 3);
    EXPECT_EQ(quakes[0].place, QStringLiteral("浙江金华市"));
    EXPECT_EQ(quakes[0].time, "2026-05-01T09:30");
    EXPECT_EQ(quakes[1].place, QStringLiteral("浙江杭州市临安区"));
    EXPECT_EQ(quakes[1].depth, 10);
    EXPECT_NEAR(quakes[1].distance, quakeDistanceKm(30.25, 120.17, 30.5, 120.5), 1e-9);
    EXPECT_EQ(quakes[2].place, QStringLiteral("浙江湖州市"));

    // Without a province every location passes that test; the far one (300.3 km) still fails.
    WeatherCity noAdmin = hangzhou();
    // With the province gone, 江苏苏州市 gets in. Its time puts it ahead of 临安, and the limit of three
    // pushes the oldest entries out.
    noAdmin.admin.clear();
    ASSERT_TRUE(parseQuakeFeed(quakeFeed(), noAdmin, quakes));
    ASSERT_EQ(quakes.size(), 3);
    EXPECT_EQ(quakes[0].place, QStringLiteral("浙江金华市"));
    EXPECT_EQ(quakes[1].place, QStringLiteral("江苏苏州市"));

    // Both points lie on the city's meridian, at a little over 111 km per degree: 2.70 degrees
    // north is just beyond the 300 km limit, 2.69 just inside.
    EXPECT_GT(quakeDistanceKm(30.25, 120.17, 32.95, 120.17), 300);
    EXPECT_LT(quakeDistanceKm(30.25, 120.17, 32.94, 120.17), 300);

    // One entry tells the outcomes apart: an object instead of an array fails and leaves it alone,
    // while an empty array succeeds and clears it.
    QList<QuakeEvent> kept{QuakeEvent()};
    EXPECT_FALSE(parseQuakeFeed(R"({"a":1})", hangzhou(), kept));
    EXPECT_EQ(kept.size(), 1);
    ASSERT_TRUE(parseQuakeFeed("[]", hangzhou(), kept));
    EXPECT_TRUE(kept.isEmpty());
}

TEST_F(WeatherParsersTest, QuakeAgeLimit)
{
    // At 05-01 14:00 a quake of 04-24 14:00 is exactly 7 days old and kept; a second later it is not.
    WeatherCity city = hangzhou();
    // Place and magnitude pass the other filters, as the first parse shows, so only age can refuse
    // this quake.
    const char *feed =
        R"([{"time":"2026-04-24 14:00:00","magnitude":5,"latitude":30.25,"longitude":120.17,"location":"浙江杭州"}])";
    QList<QuakeEvent> quakes;
    widgetclock_detail::setFixedNow(widgettest::kMay1At1420 - 20 * 60);
    ASSERT_TRUE(parseQuakeFeed(feed, city, quakes));
    EXPECT_EQ(quakes.size(), 1);
    widgetclock_detail::setFixedNow(widgettest::kMay1At1420 - 20 * 60 + 1);
    ASSERT_TRUE(parseQuakeFeed(feed, city, quakes));
    EXPECT_EQ(quakes.size(), 0);
}

TEST_F(WeatherParsersTest, SiteObservation)
{
    Json::Value dataSK;
    ASSERT_TRUE(extractScriptVar(indexScript(), "dataSK", dataSK));
    WeatherSnapshot s;
    // Set beforehand to show that the observation does not touch it; apparent_valid stays false,
    // so readers can tell that 4 is no reading.
    s.current.apparent = 4;
    applySiteCurrent(dataSK, s);
    EXPECT_EQ(s.current.temperature, 23.5);
    EXPECT_EQ(s.current.humidity, 45);
    EXPECT_EQ(s.current.wind_speed, 12);
    EXPECT_EQ(s.current.wind_direction, 337.5);
    EXPECT_EQ(s.current.condition, QStringLiteral("多云"));
    EXPECT_EQ(s.current.code, 2);
    EXPECT_EQ(s.air.aqi, 73);
    EXPECT_EQ(s.current.time, "2026-05-01T14:30");
    EXPECT_EQ(s.current.apparent, 4);
    EXPECT_FALSE(s.current.apparent_valid);

    // Texts without numbers leave the fields as they were.
    Json::Value sparse;
    // Only "东风" is usable here and sets 90 degrees. "9:5" lacks two-digit hours and minutes, so
    // the earlier time stays, and the empty weathercode keeps 2 instead of turning into 0.
    ASSERT_TRUE(parseJsonText(R"({"temp":"暂无","SD":"","WD":"东风","weathercode":"","time":"9:5"})", sparse));
    applySiteCurrent(sparse, s);
    EXPECT_EQ(s.current.temperature, 23.5);
    EXPECT_EQ(s.current.humidity, 45);
    EXPECT_EQ(s.current.wind_direction, 90);
    EXPECT_EQ(s.current.code, 2);
    EXPECT_EQ(s.current.time, "2026-05-01T14:30");
    applySiteCurrent(Json::Value("x"), s);
    EXPECT_EQ(s.current.wind_direction, 90);
}

TEST_F(WeatherParsersTest, SiteDayLists)
{
    Json::Value fc;
    ASSERT_TRUE(extractScriptVar(indexScript(), "fc", fc));
    QList<WeatherDay> days;
    parseSiteDaily(fc, days);
    ASSERT_EQ(days.size(), 4); // "bad" skipped; 4/30 kept here, dropped later
    EXPECT_EQ(days[1].date, "2026-05-01");
    EXPECT_EQ(days[1].temp_max, 26);
    EXPECT_EQ(days[1].temp_min, 15);
    EXPECT_EQ(days[1].code, 61);
    EXPECT_EQ(days[1].wind_direction, 135);
    EXPECT_EQ(days[1].wind_speed_max, 28);
    EXPECT_EQ(days[2].wind_direction, 0);
    EXPECT_EQ(days[2].wind_speed_max, 11);
    EXPECT_EQ(days[3].temp_max, 0);
    EXPECT_EQ(days[3].code, 0);
    EXPECT_EQ(days[3].wind_speed_max, -1);
    EXPECT_EQ(days[3].air_aqi, -1);

    Json::Value fc40;
    ASSERT_TRUE(extractScriptVar(mayCalendar(), "fc40", fc40));
    QList<WeatherDay> month;
    // Counted from 1 May, 05-15 is 14 days on and the last date kept. Unlike parseSiteDaily, this
    // parser drops past dates itself.
    parseSiteMonth(fc40, month);
    ASSERT_EQ(month.size(), 3); // 04-30 past, d40, a 7-character date and 05-16 (15 days on) skipped
    EXPECT_EQ(month[0].date, "2026-05-02");
    EXPECT_EQ(month[1].date, "2026-05-04");
    EXPECT_EQ(month[1].code, 63);
    EXPECT_EQ(month[1].wind_direction, 225);
    EXPECT_EQ(month[1].wind_speed_max, 38);
    EXPECT_EQ(month[2].date, "2026-05-15");
    EXPECT_EQ(month[2].code, 71);
    EXPECT_EQ(month[2].wind_speed_max, 11);
}

TEST_F(WeatherParsersTest, HourlyInterpolation)
{
    widgetclock_detail::setFixedNow(widgettest::kMay1At1420 - 6 * 3600); // 08:20
    // Out of order and with 11:00 twice, so sorting by time must not swap equal entries: 26
    // precedes 30 in the input and is the one used.
    QList<SiteHourRecord> records{{may1(11), 26, 61}, {may1(8), 20, 2}, {may1(11), 30, 3}};
    QList<WeatherHour> hours;
    ASSERT_TRUE(interpolateSiteHours(records, hours));
    ASSERT_EQ(hours.size(), 24);
    EXPECT_EQ(hours[0].time, "2026-05-01T08:00");
    EXPECT_EQ(hours[0].temperature, 20);
    EXPECT_EQ(hours[0].code, 2);
    // Linear between 20 at 08:00 and 26 at 11:00: 6 degrees over 3 hours adds 2 per hour, giving
    // 22 and then 24.
    EXPECT_EQ(hours[1].temperature, 22);
    EXPECT_EQ(hours[2].temperature, 24);
    EXPECT_EQ(hours[3].temperature, 26); // the first of two equal times wins
    EXPECT_EQ(hours[3].code, 61);
    // After the last record its value is held. That it is 26 shows that the dropped 30 does not
    // come back at the end.
    EXPECT_EQ(hours[23].temperature, 26);
    EXPECT_EQ(hours[23].time, "2026-05-02T07:00");

    // Before the first record: the first one's values.
    widgetclock_detail::setFixedNow(widgettest::kMay1At1420 - 9 * 3600); // 05:20
    ASSERT_TRUE(interpolateSiteHours(records, hours));
    EXPECT_EQ(hours[0].time, "2026-05-01T05:00");
    EXPECT_EQ(hours[0].temperature, 20);
    EXPECT_EQ(hours[4].temperature, 22);

    QList<WeatherHour> kept{WeatherHour()};
    // A single record leaves nothing to interpolate between, so the call fails and the caller's
    // list stays.
    EXPECT_FALSE(interpolateSiteHours({{may1(8), 20, 2}}, kept));
    EXPECT_EQ(kept.size(), 1);
}
