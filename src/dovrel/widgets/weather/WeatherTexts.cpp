/*
 * Turns weather codes, Chinese condition texts, PM2.5 values, wind figures and time texts into
 * what the weather widget shows. Constant tables at the top hold the mappings, and the functions
 * below search them without keeping state, so calls may come in any order. Table texts are only
 * marked for translation and pass through weatherTr when a function returns them. Input that fits
 * no table or format gives a fallback such as Cloudy, -1 or an empty text.
 */
#include "dovrel/widgets/weather/WeatherTexts.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cmath>

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing and
// returns the source text.
QString weatherTr(const char *text)
{
    return QCoreApplication::translate("Weather", text);
}

// The text is the untranslated source string, so it has to go through weatherTr before display.
struct CodeRow {
    int code;
    const char *text;
    WeatherKind kind;
};

// Looked up by equality, so gaps between codes are fine, but a repeated code would hide its later
// row.
const CodeRow kCodes[] = {
    {0, QT_TRANSLATE_NOOP("Weather", "晴"), WeatherKind::Clear},
    {1, QT_TRANSLATE_NOOP("Weather", "晴间多云"), WeatherKind::PartlyCloudy},
    {2, QT_TRANSLATE_NOOP("Weather", "多云"), WeatherKind::PartlyCloudy},
    {3, QT_TRANSLATE_NOOP("Weather", "阴"), WeatherKind::Cloudy},
    {45, QT_TRANSLATE_NOOP("Weather", "雾"), WeatherKind::Fog},
    {48, QT_TRANSLATE_NOOP("Weather", "雾凇"), WeatherKind::Fog},
    {51, QT_TRANSLATE_NOOP("Weather", "毛毛雨"), WeatherKind::Drizzle},
    {53, QT_TRANSLATE_NOOP("Weather", "毛毛雨"), WeatherKind::Drizzle},
    {55, QT_TRANSLATE_NOOP("Weather", "浓毛毛雨"), WeatherKind::Drizzle},
    {56, QT_TRANSLATE_NOOP("Weather", "冻毛毛雨"), WeatherKind::Sleet},
    {57, QT_TRANSLATE_NOOP("Weather", "冻毛毛雨"), WeatherKind::Sleet},
    {61, QT_TRANSLATE_NOOP("Weather", "小雨"), WeatherKind::Rain},
    {63, QT_TRANSLATE_NOOP("Weather", "中雨"), WeatherKind::Rain},
    {65, QT_TRANSLATE_NOOP("Weather", "大雨"), WeatherKind::HeavyRain},
    {66, QT_TRANSLATE_NOOP("Weather", "冻雨"), WeatherKind::Sleet},
    {67, QT_TRANSLATE_NOOP("Weather", "强冻雨"), WeatherKind::Sleet},
    {71, QT_TRANSLATE_NOOP("Weather", "小雪"), WeatherKind::Snow},
    {73, QT_TRANSLATE_NOOP("Weather", "中雪"), WeatherKind::Snow},
    {75, QT_TRANSLATE_NOOP("Weather", "大雪"), WeatherKind::Snow},
    {77, QT_TRANSLATE_NOOP("Weather", "米雪"), WeatherKind::Snow},
    {80, QT_TRANSLATE_NOOP("Weather", "小阵雨"), WeatherKind::Rain},
    {81, QT_TRANSLATE_NOOP("Weather", "阵雨"), WeatherKind::Rain},
    {82, QT_TRANSLATE_NOOP("Weather", "强阵雨"), WeatherKind::HeavyRain},
    {85, QT_TRANSLATE_NOOP("Weather", "小阵雪"), WeatherKind::Snow},
    {86, QT_TRANSLATE_NOOP("Weather", "强阵雪"), WeatherKind::Snow},
    {95, QT_TRANSLATE_NOOP("Weather", "雷阵雨"), WeatherKind::Thunder},
    {96, QT_TRANSLATE_NOOP("Weather", "雷阵雨伴冰雹"), WeatherKind::Thunder},
    {99, QT_TRANSLATE_NOOP("Weather", "强雷阵雨伴冰雹"), WeatherKind::Thunder},
};

// Points into the static table, so the row needs no freeing; callers must handle nullptr for an
// unlisted code.
const CodeRow *findCode(int code)
{
    for (const CodeRow &row : kCodes) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

// Unused places in terms are null, and weatherKindFromText skips them.
struct TextGroup {
    const char *terms[5];
    WeatherKind kind;
};

// Longer terms come first so that they win over the single characters they hold.
const TextGroup kTextGroups[] = {
    {{"雷", "冰雹"}, WeatherKind::Thunder},
    {{"雨夹雪", "冻雨"}, WeatherKind::Sleet},
    {{"雪"}, WeatherKind::Snow},
    {{"暴雨", "大雨", "强阵雨"}, WeatherKind::HeavyRain},
    {{"毛毛雨", "细雨"}, WeatherKind::Drizzle},
    {{"雨"}, WeatherKind::Rain},
    {{"雾", "霾", "浮尘", "扬沙", "沙尘"}, WeatherKind::Fog},
    {{"阴"}, WeatherKind::Cloudy},
    {{"多云", "少云"}, WeatherKind::PartlyCloudy},
    {{"晴"}, WeatherKind::Clear},
};

// One straight piece of the index curve: concentrations cLo..cHi map linearly onto iLo..iHi.
struct AqiBreak {
    double cLo, cHi;
    int iLo, iHi;
};

// Rows must ascend and each must start where the one before ends, because pm25ToAqi takes the
// first row whose upper end reaches the value.
const AqiBreak kPm25Breaks[] = {
    {0, 35, 0, 50},       {35, 75, 50, 100},    {75, 115, 100, 150},  {115, 150, 150, 200},
    {150, 250, 200, 300}, {250, 350, 300, 400}, {350, 500, 400, 500},
};

// Clockwise from north in steps of 45 degrees; windDirectionText computes the index, so the order
// matters.
const char *const kWindSectors[] = {
    QT_TRANSLATE_NOOP("Weather", "北风"),   QT_TRANSLATE_NOOP("Weather", "东北风"),
    QT_TRANSLATE_NOOP("Weather", "东风"),   QT_TRANSLATE_NOOP("Weather", "东南风"),
    QT_TRANSLATE_NOOP("Weather", "南风"),   QT_TRANSLATE_NOOP("Weather", "西南风"),
    QT_TRANSLATE_NOOP("Weather", "西风"),   QT_TRANSLATE_NOOP("Weather", "西北风"),
};

// Exclusive upper bounds in km/h of levels 0 to 11; a speed that reaches the last one is level 12.
const double kBeaufortUpper[] = {1, 6, 12, 20, 29, 39, 50, 62, 75, 89, 103, 118};

// The first matching suffix wins and just one is cut, so a longer suffix must stand before a
// shorter one that ends it. A name equal to a suffix stays whole.
QString cutSuffix(const QString &name, const char *const *suffixes, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString suffix = QString::fromUtf8(suffixes[i]);
        if (name.size() > suffix.size() && name.endsWith(suffix)) {
            return name.left(name.size() - suffix.size());
        }
    }
    return name;
}

} // namespace

bool weatherCodeKnown(int wmoCode)
{
    return findCode(wmoCode) != nullptr;
}

QString weatherCodeText(int wmoCode)
{
    const CodeRow *row = findCode(wmoCode);
    return row ? weatherTr(row->text) : weatherTr(QT_TRANSLATE_NOOP("Weather", "未知"));
}

WeatherKind weatherKindFromCode(int wmoCode)
{
    const CodeRow *row = findCode(wmoCode);
    return row ? row->kind : WeatherKind::Cloudy;
}

WeatherKind weatherKindFromText(const QString &condition)
{
    if (condition.isEmpty()) {
        return WeatherKind::Cloudy;
    }
    // The first group with a term anywhere in the text decides: "雷阵雨" is Thunder although it also
    // holds "雨", and "多云转晴" is PartlyCloudy.
    for (const TextGroup &group : kTextGroups) {
        for (const char *term : group.terms) {
            if (term && condition.contains(QString::fromUtf8(term))) {
                return group.kind;
            }
        }
    }
    return WeatherKind::Cloudy;
}

int pm25ToAqi(double pm25)
{
    if (pm25 < 0) {
        return -1;
    }
    // Written as a negation because NaN fails each comparison; after this the loop sees only
    // values from 0 up to below 500.
    if (!(pm25 < 500)) {
        return 500; // also NaN
    }
    for (const AqiBreak &b : kPm25Breaks) {
        if (b.cHi >= pm25) {
            // For 50 the second row applies: 50 + 50 * (50 - 35) / 40 = 68.75, which rounds to 69.
            const double aqi = b.iLo + (b.iHi - b.iLo) * (pm25 - b.cLo) / (b.cHi - b.cLo);
            return int(std::floor(aqi + 0.5));
        }
    }
    return 500;
}

// Upper bounds are inclusive: 50 is still "优", 51 is "良". aqiColor repeats the same bounds, so
// change both together.
QString aqiLevelText(int aqi)
{
    if (aqi < 0) {
        return QString();
    }
    if (aqi <= 50) {
        return weatherTr(QT_TRANSLATE_NOOP("Weather", "优"));
    }
    if (aqi <= 100) {
        return weatherTr(QT_TRANSLATE_NOOP("Weather", "良"));
    }
    if (aqi <= 150) {
        return weatherTr(QT_TRANSLATE_NOOP("Weather", "轻度污染"));
    }
    if (aqi <= 200) {
        return weatherTr(QT_TRANSLATE_NOOP("Weather", "中度污染"));
    }
    if (aqi <= 300) {
        return weatherTr(QT_TRANSLATE_NOOP("Weather", "重度污染"));
    }
    return weatherTr(QT_TRANSLATE_NOOP("Weather", "严重污染"));
}

QColor aqiColor(int aqi)
{
    if (aqi < 0) {
        return QColor(146, 155, 170);
    }
    if (aqi <= 50) {
        return QColor(104, 202, 122);
    }
    if (aqi <= 100) {
        return QColor(226, 196, 88);
    }
    if (aqi <= 150) {
        return QColor(240, 156, 78);
    }
    if (aqi <= 200) {
        return QColor(232, 104, 96);
    }
    if (aqi <= 300) {
        return QColor(178, 122, 214);
    }
    return QColor(190, 92, 82);
}

QString windDirectionText(double degrees)
{
    // fmod of an infinity is NaN, and converting that to int below would be undefined.
    if (!std::isfinite(degrees)) {
        return QString();
    }
    // fmod keeps the sign of its argument, so -90 stays -90 here and becomes 270 below.
    double x = std::fmod(degrees, 360.0);
    if (x < 0) {
        x += 360.0;
    }
    // Adding half a sector centres each one on its direction. For 350 the quotient is 8.27, and
    // the modulo brings 8 back to 0, north, instead of past the table.
    const int sector = int((x + 22.5) / 45.0) % 8;
    return weatherTr(kWindSectors[sector]);
}

int beaufortLevel(double kmh)
{
    // Without this NaN would fail each comparison in the loop and come out as level 12.
    if (std::isnan(kmh)) {
        return 0;
    }
    int level = 0;
    // Counts the bounds that the speed has reached: 20 km/h passes 1, 6, 12 and 20, giving level
    // 4.
    for (double upper : kBeaufortUpper) {
        if (kmh < upper) {
            return level;
        }
        ++level;
    }
    return 12;
}

QString clockText(const QString &time)
{
    const QDateTime dt = QDateTime::fromString(time, Qt::ISODate);
    if (dt.isValid()) {
        return dt.toString(QStringLiteral("HH:mm"));
    }
    const int blank = time.indexOf(QLatin1Char(' '));
    // "Mon 07:30" has exactly five characters after the blank and gives "07:30"; a shorter rest
    // gives an empty text.
    if (blank >= 0 && time.size() - blank - 1 >= 5) {
        return time.mid(blank + 1, 5);
    }
    return QString();
}

int hourOfTimeText(const QString &time)
{
    int p = time.indexOf(QLatin1Char('T'));
    if (p < 0) {
        p = time.indexOf(QLatin1Char(' '));
    }
    // Two characters must follow the separator: "T07:30" yields 7, while "T7" is too short.
    if (p < 0 || time.size() < p + 3) {
        return -1;
    }
    bool ok = false;
    const int hour = time.mid(p + 1, 2).toInt(&ok, 10);
    return ok ? hour : -1;
}

bool isNightAt(const QString &time, const QString &sunrise, const QString &sunset)
{
    const QDateTime t = QDateTime::fromString(time, Qt::ISODate);
    const QDateTime rise = QDateTime::fromString(sunrise, Qt::ISODate);
    const QDateTime set = QDateTime::fromString(sunset, Qt::ISODate);
    // Sunrise must come before sunset; equal or swapped times fall through to the fixed hours.
    if (t.isValid() && rise.isValid() && set.isValid() && rise < set) {
        // The moment of sunrise counts as day, the moment of sunset as night.
        return t < rise || !(t < set);
    }
    const int hour = hourOfTimeText(time);
    // A time without a readable hour counts as day.
    if (hour < 0) {
        return false;
    }
    return hour < 6 || hour >= 18;
}

QString shortProvinceName(const QString &name)
{
    // The plain "自治区" follows the longer forms, so "广西壮族自治区" becomes "广西" and not "广西壮族".
    static const char *const kSuffixes[] = {"维吾尔自治区", "壮族自治区", "回族自治区", "特别行政区",
                                            "自治区",       "省",         "市"};
    return cutSuffix(name, kSuffixes, int(std::size(kSuffixes)));
}

QString shortCityName(const QString &name)
{
    // None of these ends with another, so their order has no effect here.
    static const char *const kSuffixes[] = {"自治州", "地区", "盟", "市", "县"};
    return cutSuffix(name, kSuffixes, int(std::size(kSuffixes)));
}
