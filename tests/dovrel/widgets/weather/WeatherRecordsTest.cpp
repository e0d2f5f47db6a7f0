// Weather records: the cache document's writer and reader, the city form,
// display names and the Latin-1 repair.
#include "dovrel/widgets/weather/WeatherRecords.h"

#include "dovrel/items/layout/CompactJson.h"

#include <QVariant>

#include <json/value.h>
#include <gtest/gtest.h>

namespace {

// Uses values that differ from the defaults, so a member lost by the writer or reader shows up as
// an inequality. fetched_time is 06:00 UTC on 1 May 2026, the 14:00 of current.time in
// Asia/Shanghai.
WeatherSnapshot sampleSnapshot()
{
    WeatherSnapshot s;
    s.city.id = "101010100";
    s.city.name = QStringLiteral("北京");
    s.city.admin = QStringLiteral("北京市");
    s.city.country = QStringLiteral("中国");
    s.city.latitude = 39.9042;
    s.city.longitude = 116.4074;
    s.city.timezone = QStringLiteral("Asia/Shanghai");
    s.current = {21.5, 20.25, true, 45, 11.5, 270, 2, QStringLiteral("多云"), QStringLiteral("2026-05-01T14:00")};
    s.air = {73, 48.5, 60};
    s.quakes = {{QStringLiteral("2026-04-30T08:12"), 3.4, 10, 120.5, QStringLiteral("河北唐山")}};
    s.quake_ok = true;
    s.hours = {{QStringLiteral("2026-05-01T14:00"), 21.5, 2}, {QStringLiteral("2026-05-01T15:00"), 22, 3}};
    WeatherDay d;
    d.date = QStringLiteral("2026-05-01");
    d.code = 61;
    d.temp_max = 25;
    d.temp_min = 12.5;
    d.sunrise = QStringLiteral("2026-05-01T05:10");
    d.sunset = QStringLiteral("2026-05-01T19:02");
    d.wind_speed_max = 19;
    d.wind_direction = 180;
    d.air_aqi = 80;
    s.days = {d};
    s.fetched_time = 1777615200;
    s.provider = QStringLiteral("china-weather+open-meteo");
    return s;
}

// Reports bad test JSON with EXPECT, because the ASSERT macros return without a value and cannot
// be used in a function that returns one.
Json::Value parse(const char *text)
{
    Json::Value v;
    EXPECT_TRUE(parseJsonText(text, v)) << text;
    return v;
}

// A minimal complete document with `extra` members spliced in (later members win).
Json::Value doc(const std::string &extra)
{
    std::string text = R"({"version":9,"fetched_time":100,"city":{"name":"杭州"},"days":[{"date":"2026-05-01"}]})";
    if (!extra.empty()) {
        // Removes the closing brace to make room. With "version":8 the text then holds version
        // twice, and the reader sees 8.
        text.pop_back();
        text += "," + extra + "}";
    }
    Json::Value v;
    EXPECT_TRUE(parseJsonText(text, v)) << text;
    return v;
}

} // namespace

TEST(WeatherRecordsTest, SnapshotRoundTripsThroughTheCacheDocument)
{
    const WeatherSnapshot written = sampleSnapshot();
    // Goes through text and not just the Json value, so that number formatting and parsing are
    // part of the check.
    const std::string text = compactJsonText(snapshotToJson(written));
    Json::Value root;
    ASSERT_TRUE(parseJsonText(text, root));
    WeatherSnapshot read;
    ASSERT_TRUE(snapshotFromJson(root, read));
    EXPECT_TRUE(read == written) << text;
    // The writer writes every member, defaults included.
    for (const char *key : {"version", "provider", "fetched_time", "city", "current", "air", "hours", "days",
                            "quakes", "quake_ok"}) {
        // Equality alone would not reveal a member left out at its default, because the reader
        // fills in that same default.
        EXPECT_TRUE(root.isMember(key)) << key;
    }
}

TEST(WeatherRecordsTest, ReaderAcceptsAndRefusesDocuments)
{
    struct Case {
        std::string extra;
        bool accepted;
    };
    // Version, a city name, a dated day and a nonzero fetched_time are required, with real
    // numbers: 9.0 passes, "9" does not, and 1e300 is refused. A flag may be a number but not text
    // or an object. Wrong types for current, air, provider, hours or quakes do not refuse the
    // document.
    const Case cases[] = {
        {"", true},
        {R"("version":9.0)", true},
        {R"("version":8)", false},
        {R"("version":10)", false},
        {R"("version":"9")", false},
        {R"("version":1e300)", false},
        {R"("days":[])", false},
        {R"("days":[{"date":""}])", false},
        {R"("fetched_time":0)", false},
        {R"("fetched_time":"100")", false},
        {R"("fetched_time":[1])", false},
        {R"("fetched_time":100.7)", true},
        {R"("city":{"name":""})", false},
        {R"("city":"杭州")", false},
        {R"("quake_ok":"yes")", false},
        {R"("quake_ok":{})", false},
        {R"("current":{"apparent_valid":"true"})", false},
        {R"("current":{"apparent_valid":1})", true},
        {R"("current":[1,2])", true},
        {R"("air":7)", true},
        {R"("provider":5,"hours":{},"quakes":"x")", true},
    };
    for (const Case &c : cases) {
        // Starts from a full snapshot so that a partly written result would show after a refusal.
        WeatherSnapshot out = sampleSnapshot();
        const WeatherSnapshot before = out;
        EXPECT_EQ(snapshotFromJson(doc(c.extra), out), c.accepted) << c.extra;
        if (!c.accepted) {
            EXPECT_TRUE(out == before) << "output changed on refusal: " << c.extra;
        }
    }
    WeatherSnapshot out;
    EXPECT_FALSE(snapshotFromJson(parse("[1]"), out));
    EXPECT_FALSE(snapshotFromJson(Json::Value(), out));
}

TEST(WeatherRecordsTest, ReaderDropsKeylessEntriesAndAppliesDefaults)
{
    // The key is time for an hour, date for a day and place for a quake. Entries without it are
    // dropped, as is the 7 that is no object, and the rest keep their order.
    const Json::Value root = doc(R"(
        "hours":[{"time":"a","temperature":1},{"temperature":2},7,{"time":"b","code":"61"}],
        "days":[{"date":"d1"},{"code":3},{"date":"d2","air_aqi":"x","temp_max":"hot"}],
        "quakes":[{"place":"p1","magnitude":3},{"magnitude":5},{"place":"p2"}],
        "current":{"temperature":"warm","humidity":45.8,"code":61,"condition":7,"time":"t"})");
    WeatherSnapshot s;
    ASSERT_TRUE(snapshotFromJson(root, s));
    ASSERT_EQ(s.hours.size(), 2);
    EXPECT_EQ(s.hours[0].time, "a");
    EXPECT_EQ(s.hours[1].time, "b");
    // Text is not converted: "61" gives 0, while the number 61 in current is kept.
    EXPECT_EQ(s.hours[1].code, 0);
    ASSERT_EQ(s.days.size(), 2);
    EXPECT_EQ(s.days[0].date, "d1");
    EXPECT_EQ(s.days[0].air_aqi, -1);
    EXPECT_EQ(s.days[1].date, "d2");
    // The fallback for a wrong type depends on the field: -1 for the air index, 0 for the
    // temperature.
    EXPECT_EQ(s.days[1].air_aqi, -1);
    EXPECT_EQ(s.days[1].temp_max, 0);
    ASSERT_EQ(s.quakes.size(), 2);
    EXPECT_EQ(s.quakes[1].place, "p2");
    // No air object: aqi -1 and no concentrations.
    EXPECT_EQ(s.air.aqi, -1);
    EXPECT_EQ(s.air.pm25, 0);
    EXPECT_EQ(s.current.temperature, 0);
    // The fraction is cut, not rounded: 45.8 gives 45.
    EXPECT_EQ(s.current.humidity, 45);
    EXPECT_EQ(s.current.code, 61);
    EXPECT_TRUE(s.current.condition.isEmpty());
    EXPECT_FALSE(s.current.apparent_valid);
    EXPECT_FALSE(s.quake_ok);
    EXPECT_EQ(s.version, 9);
}

TEST(WeatherRecordsTest, CityFormTakesOnlyTypedMembers)
{
    WeatherCity city;
    city.name = QStringLiteral("old");
    // A value that is not an object is refused before any field is written, unlike the missing
    // name further down.
    EXPECT_FALSE(cityFromJson(parse("[]"), city));
    EXPECT_EQ(city.name, "old");

    ASSERT_TRUE(cityFromJson(parse(R"({"id":101,"name":"Paris","admin":["x"],"latitude":"48","longitude":2})"), city));
    // Ids are taken only as text here, so the number 101 is lost; parseGeocodingResults, in
    // contrast, turns numeric ids into text.
    EXPECT_EQ(city.id, "");
    EXPECT_EQ(city.admin, "");
    EXPECT_EQ(city.latitude, 0);
    EXPECT_EQ(city.longitude, 2);

    // Fields are written even when the name is missing.
    EXPECT_FALSE(cityFromJson(parse(R"({"country":"中国"})"), city));
    EXPECT_EQ(city.country, QStringLiteral("中国"));
    EXPECT_TRUE(city.name.isEmpty());

    // Name, admin and country are repaired; id and timezone are not.
    const QString latin1 = QString::fromLatin1(QStringLiteral("北京").toUtf8());
    Json::Value v(Json::objectValue);
    v["name"] = latin1.toStdString();
    v["timezone"] = latin1.toStdString();
    ASSERT_TRUE(cityFromJson(v, city));
    EXPECT_EQ(city.name, QStringLiteral("北京"));
    EXPECT_EQ(city.timezone, latin1);
}

TEST(WeatherRecordsTest, DisplayName)
{
    struct Case {
        const char *name, *admin, *shown;
    };
    // The region is left out when it is empty, equals the name, or is the name plus 市; otherwise
    // it follows after the dot.
    const Case cases[] = {
        {"杭州", "浙江省", "杭州 · 浙江省"}, {"杭州", "杭州市", "杭州"}, {"北京", "北京市", "北京"},
        {"海淀", "北京市", "海淀 · 北京市"}, {"Paris", "", "Paris"},     {"Paris", "Paris", "Paris"},
    };
    for (const Case &c : cases) {
        WeatherCity city;
        city.name = QString::fromUtf8(c.name);
        city.admin = QString::fromUtf8(c.admin);
        EXPECT_EQ(city.displayName(), QString::fromUtf8(c.shown)) << c.name << " " << c.admin;
    }
}

TEST(WeatherRecordsTest, RepairUtf8Text)
{
    const QString beijing = QStringLiteral("北京");
    EXPECT_EQ(repairUtf8Text(QString::fromLatin1(beijing.toUtf8())), beijing);
    EXPECT_EQ(repairUtf8Text(QStringLiteral("Paris")), QStringLiteral("Paris"));
    // These characters lie above 0xFF and so cannot be bytes read as Latin-1; the text comes back
    // as it is.
    EXPECT_EQ(repairUtf8Text(beijing), beijing);
    EXPECT_EQ(repairUtf8Text(QString()), QString());
    const QString zurich = QString::fromUtf8("Z\xc3\xbcrich"); // proper text, Latin-1 bytes not UTF-8
    // As Latin-1 the ü is the byte 0xFC, which cannot begin a UTF-8 sequence, so the repair does
    // not apply.
    EXPECT_EQ(repairUtf8Text(zurich), zurich);
    // Reading stops at a zero unit.
    QString withZero = QString::fromLatin1(beijing.toUtf8());
    withZero.append(QChar(0)).append(QStringLiteral("xy"));
    EXPECT_EQ(repairUtf8Text(withZero), beijing);
}

TEST(WeatherRecordsTest, SnapshotTravelsAsARegisteredMetaType)
{
    registerWeatherMetaTypes();
    registerWeatherMetaTypes();
    // type() returns 0 for an unknown name, and queued signals look their argument types up by
    // name.
    ASSERT_NE(QMetaType::type("WeatherSnapshot"), 0);
    ASSERT_NE(QMetaType::type("WeatherCity"), 0);
    const QVariant v = QVariant::fromValue(WeatherSnapshot());
    EXPECT_EQ(v.value<WeatherSnapshot>().air.aqi, -1);
}
