// Weather texts and classes: the WMO table, condition texts, PM2.5 to AQI,
// levels and colours, wind, time texts and name shortening.
#include "dovrel/widgets/weather/WeatherTexts.h"
#include "WidgetTestText.h"

#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {


} // namespace

// Text and kind are checked together because they come from two functions that must agree on the
// same codes. The last two rows, 68 and -1, are not in the table and fall back to 未知 and Cloudy.
TEST(WeatherTextsTest, EveryWmoCodeHasItsTextAndKind)
{
    struct Row {
        int code;
        const char *text;
        WeatherKind kind;
    };
    using K = WeatherKind;
    const Row rows[] = {
        {0, "晴", K::Clear},          {1, "晴间多云", K::PartlyCloudy}, {2, "多云", K::PartlyCloudy},
        {3, "阴", K::Cloudy},         {45, "雾", K::Fog},               {48, "雾凇", K::Fog},
        {51, "毛毛雨", K::Drizzle},   {53, "毛毛雨", K::Drizzle},       {55, "浓毛毛雨", K::Drizzle},
        {56, "冻毛毛雨", K::Sleet},   {57, "冻毛毛雨", K::Sleet},       {61, "小雨", K::Rain},
        {63, "中雨", K::Rain},        {65, "大雨", K::HeavyRain},       {66, "冻雨", K::Sleet},
        {67, "强冻雨", K::Sleet},     {71, "小雪", K::Snow},            {73, "中雪", K::Snow},
        {75, "大雪", K::Snow},        {77, "米雪", K::Snow},            {80, "小阵雨", K::Rain},
        {81, "阵雨", K::Rain},        {82, "强阵雨", K::HeavyRain},     {85, "小阵雪", K::Snow},
        {86, "强阵雪", K::Snow},      {95, "雷阵雨", K::Thunder},       {96, "雷阵雨伴冰雹", K::Thunder},
        {99, "强雷阵雨伴冰雹", K::Thunder}, {68, "未知", K::Cloudy},    {-1, "未知", K::Cloudy},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(weatherCodeText(r.code), u(r.text)) << r.code;
        EXPECT_EQ(weatherKindFromCode(r.code), r.kind) << r.code;
    }
}

// A text can contain words of several groups, and the more severe one must win. 雷阵雨转毛毛雨 names both
// thunder and drizzle and gives Thunder; 小雨转多云 gives Rain. Changing the order of the tests in
// weatherKindFromText() changes these results. Empty or unknown text gives Cloudy.
TEST(WeatherTextsTest, ConditionTextGroupsInOrder)
{
    using K = WeatherKind;
    const std::pair<const char *, WeatherKind> cases[] = {
        {"雷阵雨转毛毛雨", K::Thunder}, {"冰雹", K::Thunder},       {"雨夹雪", K::Sleet},
        {"冻雨", K::Sleet},             {"小雪转雨夹雪", K::Sleet}, {"中雪", K::Snow},
        {"暴雨", K::HeavyRain},         {"强阵雨", K::HeavyRain},   {"毛毛雨", K::Drizzle},
        {"细雨", K::Drizzle},           {"阵雨", K::Rain},          {"小雨转多云", K::Rain},
        {"霾", K::Fog},                 {"扬沙", K::Fog},           {"阴", K::Cloudy},
        {"晴转多云", K::PartlyCloudy},  {"少云", K::PartlyCloudy},  {"晴", K::Clear},
        {"", K::Cloudy},                {"风", K::Cloudy},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(weatherKindFromText(u(c.first)), c.second) << c.first;
    }
}

TEST(WeatherTextsTest, Pm25ToAqiAroundBreakpoints)
{
    // Between breakpoints the AQI is linear and then rounded: 35.5 lies between 35 (50) and 75
    // (100), so 50 + 50 * 0.5 / 40 = 50.625 gives 51. Halves round up, as 0.35 gives 0.5 and so 1,
    // while 0.34 gives 0. Negative input means no value, -1, and anything above 500 stays at 500.
    const std::pair<double, int> cases[] = {
        {-0.1, -1}, {0, 0},       {35, 50},     {35.5, 51},  {75, 100},   {75.1, 100}, {115, 150},
        {150, 200}, {250, 300},   {350, 400},   {499.9, 500}, {500, 500}, {600, 500},  {0.35, 1},
        {0.34, 0},  {17.5, 25},   {115.1, 150}, {200, 250},  {300, 350},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pm25ToAqi(c.first), c.second) << c.first;
    }
}

TEST(WeatherTextsTest, AqiLevelsAndColours)
{
    struct Case {
        int aqi;
        const char *text;
        QColor colour;
    };
    // Rows come in pairs at both ends of each level, since the upper limit belongs to the lower
    // level: 100 is still 良 and 101 is 轻度污染. A missing value, -1, has an empty text and a neutral
    // grey.
    const Case cases[] = {
        {-1, "", QColor(146, 155, 170)},          {0, "优", QColor(104, 202, 122)},
        {50, "优", QColor(104, 202, 122)},        {51, "良", QColor(226, 196, 88)},
        {100, "良", QColor(226, 196, 88)},        {101, "轻度污染", QColor(240, 156, 78)},
        {150, "轻度污染", QColor(240, 156, 78)},  {151, "中度污染", QColor(232, 104, 96)},
        {200, "中度污染", QColor(232, 104, 96)},  {201, "重度污染", QColor(178, 122, 214)},
        {300, "重度污染", QColor(178, 122, 214)}, {301, "严重污染", QColor(190, 92, 82)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(aqiLevelText(c.aqi), u(c.text)) << c.aqi;
        EXPECT_EQ(aqiColor(c.aqi), c.colour) << c.aqi;
    }
}

TEST(WeatherTextsTest, WindSectorsAndBeaufort)
{
    // Each of the eight sectors is 45 degrees wide and centred on its direction, with the lower
    // edge included: 22.4 is north and 22.5 already northeast. Angles outside 0 to 360 are wrapped
    // first, so 725 becomes 5 (north) and -90 becomes 270 (west).
    const std::pair<double, const char *> sectors[] = {
        {-10, "北风"}, {350, "北风"},   {337.5, "北风"}, {22.4, "北风"},   {22.5, "东北风"},
        {67.5, "东风"}, {180, "南风"}, {292.5, "西北风"}, {337.4, "西北风"}, {725, "北风"},
        {810, "东风"}, {-90, "西风"},  {-360, "北风"},
    };
    for (const auto &c : sectors) {
        EXPECT_EQ(windDirectionText(c.first), u(c.second)) << c.first;
    }
    // Neither value can be wrapped into a circle, so there is no direction to name.
    EXPECT_TRUE(windDirectionText(std::nan("")).isEmpty());
    EXPECT_TRUE(windDirectionText(std::numeric_limits<double>::infinity()).isEmpty());

    // Each threshold belongs to the higher level: 5.9 is level 1 and 6 is level 2. Negative speeds
    // give 0, and the scale ends at 12.
    const std::pair<double, int> levels[] = {
        {0.9, 0}, {1, 1}, {5.9, 1}, {6, 2}, {11.9, 2}, {12, 3}, {19.9, 3}, {20, 4}, {29, 5}, {39, 6},
        {50, 7},  {62, 8}, {75, 9}, {89, 10}, {103, 11}, {117.9, 11}, {118, 12}, {500, 12}, {-5, 0},
    };
    for (const auto &c : levels) {
        EXPECT_EQ(beaufortLevel(c.first), c.second) << c.first;
    }
    // Every ordered comparison with NaN is false, so a plain search through the thresholds could
    // end at either end of the scale. The result has to be 0.
    EXPECT_EQ(beaufortLevel(std::nan("")), 0);
}

TEST(WeatherTextsTest, TimeTexts)
{
    EXPECT_EQ(clockText(u("2024-05-01T14:05")), u("14:05"));
    // The time may stand anywhere in the text, but it needs its colon; without one the result is
    // empty.
    EXPECT_EQ(clockText(u("明天 08:30 左右")), u("08:30"));
    EXPECT_EQ(clockText(u("x 0830")), u(""));
    EXPECT_EQ(clockText(u("nothing")), u(""));

    EXPECT_EQ(hourOfTimeText(u("2024-05-01T07:30")), 7);
    EXPECT_EQ(hourOfTimeText(u("2024-05-01 23:00")), 23);
    // No readable hour gives -1, which cannot be confused with midnight, hour 0.
    EXPECT_EQ(hourOfTimeText(u("2024-05-01")), -1);
    EXPECT_EQ(hourOfTimeText(u("2024-05-01Tx")), -1);
    EXPECT_EQ(hourOfTimeText(u("2024-05-01Txy")), -1);

    const QString rise = u("2024-05-01T05:10");
    const QString set = u("2024-05-01T19:02");
    // Sunrise itself counts as day and sunset itself as night, so night is before 05:10 or from
    // 19:02 on.
    const std::pair<const char *, bool> withSun[] = {
        {"2024-05-01T05:09", true}, {"2024-05-01T05:10", false}, {"2024-05-01T19:01", false},
        {"2024-05-01T19:02", true},
    };
    for (const auto &c : withSun) {
        EXPECT_EQ(isNightAt(u(c.first), rise, set), c.second) << c.first;
    }
    // With one sun time missing the other is ignored too, and day runs from 06:00 up to 18:00. At
    // 18:00 it is night although the sunset passed in is 19:02. A text without an hour counts as
    // day.
    const std::pair<const char *, bool> byHour[] = {
        {"2024-05-01T05:59", true}, {"2024-05-01T06:00", false}, {"2024-05-01T17:59", false},
        {"2024-05-01T18:00", true}, {"later", false},
    };
    for (const auto &c : byHour) {
        EXPECT_EQ(isNightAt(u(c.first), QString(), set), c.second) << c.first;
    }
    // Sunrise after sunset falls back to the hour rule.
    EXPECT_FALSE(isNightAt(u("2024-05-01T12:00"), set, rise));
}

TEST(WeatherTextsTest, NameShortening)
{
    // The longer endings go as a whole, including the name of the people: 广西壮族自治区 becomes 广西. A
    // name that consists only of a suffix is kept, so the result is never empty here.
    const std::pair<const char *, const char *> provinces[] = {
        {"新疆维吾尔自治区", "新疆"}, {"广西壮族自治区", "广西"}, {"宁夏回族自治区", "宁夏"},
        {"香港特别行政区", "香港"},   {"内蒙古自治区", "内蒙古"}, {"浙江省", "浙江"},
        {"北京市", "北京"},           {"市", "市"},               {"省", "省"},
        {"自治区", "自治区"},         {"Bavaria", "Bavaria"},
    };
    for (const auto &c : provinces) {
        EXPECT_EQ(shortProvinceName(u(c.first)), u(c.second)) << c.first;
    }
    // Unlike for provinces, only the administrative ending is cut, so 大理白族自治州 keeps 白族. One suffix
    // is removed at most: 市市 becomes 市.
    const std::pair<const char *, const char *> cities[] = {
        {"大理白族自治州", "大理白族"}, {"阿里地区", "阿里"}, {"锡林郭勒盟", "锡林郭勒"},
        {"杭州市", "杭州"},             {"长兴县", "长兴"},   {"县", "县"},
        {"杭州", "杭州"},               {"市市", "市"},
    };
    for (const auto &c : cities) {
        EXPECT_EQ(shortCityName(u(c.first)), u(c.second)) << c.first;
    }
}

TEST(WeatherTextsTest, EnglishTextsComeFromTheTranslationFile)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    // The texts are looked up on each call, so installing the translator takes effect at once and
    // removing it brings the Chinese source texts back. It must be removed before the test ends,
    // or later tests that expect Chinese could be affected.
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(weatherCodeText(99), u("Severe thundershower with hail"));
    EXPECT_EQ(weatherCodeText(68), u("Unknown"));
    EXPECT_EQ(aqiLevelText(120), u("Lightly polluted"));
    EXPECT_EQ(windDirectionText(300), u("NW"));
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(weatherCodeText(99), u("强雷阵雨伴冰雹"));
}
