// The second weather site's conversions: numbers with units, type codes, wind
// words and levels, day and hour stamps with their rolls, script variables.
#include "dovrel/widgets/weather/ChinaWeatherConvert.h"
#include "WidgetTestText.h"

#include "WidgetTestClock.h"
#include "dovrel/items/layout/CompactJson.h"

#include <json/value.h>
#include <gtest/gtest.h>

#include <limits>

using widgettest::ClockedTest;

namespace {


// The base class sets the clock the date tests count from. Two of them move it to 30 December
// partway through, so their later expectations hold only after that setFixedNow call.
class ChinaWeatherConvertTest : public ClockedTest {};

} // namespace

TEST_F(ChinaWeatherConvertTest, LeadingNumbersAndTheirRules)
{
    struct Case {
        const char *text;
        bool found;
        double value;
    };
    // The number may stand after other text: "<12km/h" gives 12 and "约-3度" gives -3 with its sign.
    // An exponent counts only when digits follow it, so "1.5e2x" is 150 but "2e" is 2. A lone "-"
    // is no number.
    const Case cases[] = {
        {"23℃", true, 23},     {"-5.5℃", true, -5.5}, {"<12km/h", true, 12}, {"45%", true, 45},
        {"暂无", false, 0},     {"", false, 0},        {"-", false, 0},       {"1.5e2x", true, 150},
        {"3级", true, 3},       {"7.", true, 7},       {"2e", true, 2},       {"约-3度", true, -3},
    };
    for (const Case &c : cases) {
        double v = -999;
        EXPECT_EQ(siteLeadingNumber(u(c.text), v), c.found) << c.text;
        if (c.found) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // The 7 shows that a refused text leaves the caller's value alone. The lower limit lies
    // between the two numbers tried here: -100 is refused and -99.5 is accepted.
    double t = 7;
    EXPECT_FALSE(siteTemperature(u("-100℃"), t));
    EXPECT_FALSE(siteTemperature(u("暂无"), t));
    EXPECT_EQ(t, 7);
    EXPECT_TRUE(siteTemperature(u("-99.5"), t));
    double n = 7;
    EXPECT_FALSE(siteNonNegative(u("-1"), n));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(roundHalfUp(44.5), 45);
    // Halves go towards positive infinity, so -0.5 becomes 0, where std::round would give -1.
    EXPECT_EQ(roundHalfUp(-0.5), 0);
    // A site's humidity of 8.9e23 (a reply the fuzzer made) is cut, not overflowed.
    EXPECT_EQ(roundHalfUp(8.88889e23), std::numeric_limits<int>::max());
    EXPECT_EQ(roundHalfUp(-8.88889e23), std::numeric_limits<int>::min());
    // Rounding up lands exactly on 2147483647, the largest int, so this is the edge just before
    // cutting starts.
    EXPECT_EQ(roundHalfUp(2147483646.5), std::numeric_limits<int>::max());
}

TEST_F(ChinaWeatherConvertTest, TypeCodesAndIcons)
{
    // Several site codes share one result. Codes outside the table's known ones, here 99 and -1,
    // fall back to 3, so a caller always has a usable code for them.
    const std::pair<int, int> codes[] = {
        {0, 0},   {1, 2},   {2, 3},   {3, 80},  {301, 80}, {4, 95},  {5, 96},  {6, 68},  {7, 61},  {8, 63},
        {21, 63}, {22, 63}, {9, 65},  {12, 65}, {23, 65},  {25, 65}, {13, 85}, {14, 71}, {15, 73}, {26, 73},
        {27, 73}, {16, 75}, {17, 75}, {28, 75}, {18, 45},  {20, 45}, {29, 45}, {39, 45}, {53, 45}, {58, 45},
        {19, 66}, {49, 82}, {40, 3},  {52, 3},  {59, 3},   {99, 3},  {-1, 3},
    };
    for (const auto &c : codes) {
        EXPECT_EQ(siteCodeToWmo(c.first), c.second) << c.first;
    }
    // Having no number and having an unreadable one differ: "dn" gives -1, which siteCodeToWmo
    // turns into 3, while "dx" gives 0, which is itself a code and stays 0.
    const std::pair<const char *, int> icons[] = {
        {"d01", 1}, {"n07", 7}, {"D301", 301}, {"", -1}, {"dn", -1}, {"dx", 0}, {"14", 14}, {"d 3", 3},
    };
    for (const auto &c : icons) {
        EXPECT_EQ(siteIconNumber(u(c.first)), c.second) << c.first;
    }
}

TEST_F(ChinaWeatherConvertTest, WindLevelsAndDirections)
{
    // The upper end of a range decides: "3-4级" gives 28, and "4-5级转3级" gives 38, the speed for
    // level 5. "<3级" means the level below, 11, the same as "微风", and "<0级" does not drop under 0.
    // Levels above 12 stay at 133. A text without a level gives -1, which must stay distinct from
    // the real speed 0 of "0级".
    const std::pair<const char *, double> levels[] = {
        {"3-4级", 28}, {"<3级", 11}, {"微风", 11}, {"", -1},   {"无风", -1}, {"0级", 0},
        {"<0级", 0},   {"15级", 133}, {"12级", 133}, {"1级", 5}, {"4-5级转3级", 38},
    };
    for (const auto &c : levels) {
        EXPECT_EQ(windLevelSpeed(u(c.first)), c.second) << c.first;
    }
    // Two-character directions must win over the single ones they contain: "东北风" is 45, not the 90
    // of "东" or the 0 of "北". With "转" the direction before it counts, so "东南风转东风" is 135. North
    // is a valid 0, hence -1 for no direction.
    const std::pair<const char *, double> words[] = {
        {"东北风", 45}, {"东南风转东风", 135}, {"西南风", 225}, {"西北风", 315}, {"东风", 90},
        {"南风", 180},  {"西风", 270},          {"北风", 0},     {"无持续风向", -1}, {"", -1},
    };
    for (const auto &c : words) {
        EXPECT_EQ(windTextDegrees(u(c.first)), c.second) << c.first;
    }
    // Sixteen points lie 22.5 degrees apart clockwise from north: ESE is the fifth step, 5 * 22.5
    // = 112.5, and NNW the fifteenth, 337.5. Matching is case-sensitive, so "nnw" is unknown.
    EXPECT_EQ(windAbbreviationDegrees(u("NNW")), 337.5);
    EXPECT_EQ(windAbbreviationDegrees(u("N")), 0);
    EXPECT_EQ(windAbbreviationDegrees(u("ESE")), 112.5);
    EXPECT_EQ(windAbbreviationDegrees(u("nnw")), -1);
}

TEST_F(ChinaWeatherConvertTest, MonthDayDatesRollIntoTheNextYear)
{
    // Today is 2026-05-01.
    EXPECT_EQ(siteMonthDayToDate(u("5/1")), u("2026-05-01"));
    // This is 185 days ahead and still stays in the current year; a far future date is not taken
    // for last year's.
    EXPECT_EQ(siteMonthDayToDate(u("11/2")), u("2026-11-02"));
    EXPECT_EQ(siteMonthDayToDate(u("1/1")), u("2026-01-01")); // 120 days back
    // Impossible dates and texts without a slash give an empty string instead of being shifted to
    // a nearby day.
    EXPECT_EQ(siteMonthDayToDate(u("2/30")), u(""));
    EXPECT_EQ(siteMonthDayToDate(u("13/1")), u(""));
    EXPECT_EQ(siteMonthDayToDate(u("0501")), u(""));
    // From here today is 2026-12-30. A date up to 180 days back keeps this year and an older one
    // moves to the next, which the last two checks pin from both sides.
    widgetclock_detail::setFixedNow(widgettest::kDec30AtNoon);
    EXPECT_EQ(siteMonthDayToDate(u("1/1")), u("2027-01-01"));
    EXPECT_EQ(siteMonthDayToDate(u("12/30")), u("2026-12-30"));
    EXPECT_EQ(siteMonthDayToDate(u("7/3")), u("2026-07-03")); // 180 days back
    EXPECT_EQ(siteMonthDayToDate(u("7/2")), u("2027-07-02")); // 181 days back
}

TEST_F(ChinaWeatherConvertTest, DayHourStampsRollIntoTheNextMonth)
{
    // The day is first placed in the current month, so on 1 May "30日" means 30 May, although 30
    // April was only yesterday. Hour 24 is refused, not carried into the next day.
    const std::pair<const char *, const char *> cases[] = {
        {"01日08时", "2026-05-01T08:00"}, {"30日23时", "2026-05-30T23:00"}, {"29日00时", "2026-05-29T00:00"},
        {"31日05时", "2026-05-31T05:00"}, {"15日24时", ""},                 {"15日", ""},
        {"32日01时", ""},                 {"x日01时", ""},
    };
    for (const auto &c : cases) {
        const QDateTime t = parseDayHourText(u(c.first));
        // Qt treats a null QString as equal to an empty one, so "" in the table stands for an
        // invalid time.
        EXPECT_EQ(t.isValid() ? t.toString("yyyy-MM-ddTHH:mm") : QString(), u(c.second)) << c.first;
    }
    widgetclock_detail::setFixedNow(widgettest::kDec30AtNoon);
    EXPECT_EQ(parseDayHourText(u("02日10时")).toString("yyyy-MM-ddTHH:mm"), u("2027-01-02T10:00"));
    EXPECT_EQ(parseDayHourText(u("31日10时")).toString("yyyy-MM-ddTHH:mm"), u("2026-12-31T10:00"));
    EXPECT_EQ(parseDayHourText(u("29日10时")).toString("yyyy-MM-ddTHH:mm"), u("2026-12-29T10:00")); // yesterday
    // One day back is kept as the past, but two days back rolls: the 28th becomes 28 January,
    // which also carries the year.
    EXPECT_EQ(parseDayHourText(u("28日05时")).toString("yyyy-MM-ddTHH:mm"), u("2027-01-28T05:00"));
}

TEST_F(ChinaWeatherConvertTest, HourRecordsFromStringsAndNestedArrays)
{
    Json::Value value;
    // The first string holds two records separated by spaces, and the nested array is walked too.
    // Three inputs are dropped: "bad,1,2" has no time stamp, the 18时 record has no numeric
    // temperature, and 5 is not text.
    ASSERT_TRUE(parseJsonText(
        R"(["01日15时,d01,晴,20℃,北风  01日16时,n07,x,21℃", ["01日17时,d99,,22", "bad,1,2", "01日18时,d1,,暂无"], 5])",
        value));
    QList<SiteHourRecord> records;
    collectHourRecords(value, records);
    // Must be an ASSERT, since the indexing below needs three entries.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].time.toString("HH"), u("15"));
    EXPECT_EQ(records[0].code, 2);
    EXPECT_EQ(records[1].code, 61);
    EXPECT_EQ(records[1].temperature, 21);
    // "d99" is an unknown code and takes the fallback 3; the record is kept.
    EXPECT_EQ(records[2].code, 3);
}

TEST_F(ChinaWeatherConvertTest, ScriptVariables)
{
    // The strings contain brackets and an escaped quote, so counting brackets without tracking
    // strings would end a value too early or too late.
    const std::string script =
        R"(var cityDZ ={"a":"}{]["};var fc40 = [{"x":"say \"[}\" ok"},{"y":[1,2]}]; var dataSK = {"t":"{[","n":{"m":[]}}; tail)";
    Json::Value v;
    // A plain substring search: "fc" finds the fc40 assignment.
    ASSERT_TRUE(extractScriptVar(script, "fc", v));
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]["x"].asString(), "say \"[}\" ok");
    ASSERT_TRUE(extractScriptVar(script, "dataSK", v));
    EXPECT_EQ(v["t"].asString(), "{[");
    EXPECT_TRUE(v["n"]["m"].isArray());
    EXPECT_FALSE(extractScriptVar(script, "hour3data", v));
    // The next three fail for separate reasons: the value never closes, there is no equals sign,
    // and the value is neither an object nor an array.
    EXPECT_FALSE(extractScriptVar("var x = {\"a\":1", "x", v));
    EXPECT_FALSE(extractScriptVar("var x 5", "x", v));
    EXPECT_FALSE(extractScriptVar("var x = 5;", "x", v));
    // A bracket of the other kind does not close the value.
    EXPECT_FALSE(extractScriptVar("var z = {\"a\":[}]}", "z", v));

    Json::Value object;
    // Reading stops at the brace that closes the first object, so the unfinished second one does
    // no harm.
    EXPECT_TRUE(parseObjectAtFirstBrace("var a = {\"k\":1};var b = {", object));
    EXPECT_EQ(object["k"].asInt(), 1);
    EXPECT_FALSE(parseObjectAtFirstBrace("no brace", object));
    // The braces match here, but the content between them is not JSON.
    EXPECT_FALSE(parseObjectAtFirstBrace("var a = {oops}", object));
}
