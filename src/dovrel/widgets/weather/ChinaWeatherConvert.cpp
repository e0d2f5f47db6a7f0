/*
 * Turns the weather site's loosely formatted texts into numbers, codes, dates and JSON values,
 * with no state kept between calls. The number readers share one scanner and write their output
 * only on success, so a caller's default survives unreadable text. The wind and icon readers
 * signal failure with -1 instead, which leaves 0 free as a real answer such as north. Hour records
 * pass through the day-hour, temperature and icon readers before being appended to the caller's
 * list. Dates that lack a year or month are completed from the widget clock's current day.
 */
#include "dovrel/widgets/weather/ChinaWeatherConvert.h"

#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/WidgetJson.h"

#include <QLocale>
#include <QRegularExpression>

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// atoi-like: blanks, an optional sign, then decimal digits; 0 when none.
long leadingInteger(const QString &text, int from = 0)
{
    int i = from;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    long value = 0;
    for (; i < text.size() && isAsciiDigit(text.at(i)); ++i) {
        value = std::min(value * 10 + (text.at(i).unicode() - '0'), 1000000000L);
    }
    return negative ? -value : value;
}

// Indexed by wind level 0 to 12, in km/h; level 3 gives 19. The last entry also serves every
// higher level, because the lookup is clamped.
const double kLevelSpeeds[] = {0, 5, 11, 19, 28, 38, 49, 61, 74, 88, 102, 117, 133};

} // namespace

// Marks out the longest numeric literal from the first digit or minus sign, then converts just
// that slice, so units around it do no harm: "气温-3.5℃" yields -3.5. The text is scanned once from
// that start, so a lone "-" with no digits after it fails even if a number follows later.
bool siteLeadingNumber(const QString &text, double &value)
{
    int start = 0;
    while (start < text.size() && !isAsciiDigit(text.at(start)) && text.at(start) != QLatin1Char('-')) {
        ++start;
    }
    if (start == text.size()) {
        return false;
    }
    int i = start;
    if (text.at(i) == QLatin1Char('-')) {
        ++i;
    }
    int digits = 0;
    while (i < text.size() && isAsciiDigit(text.at(i))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && isAsciiDigit(text.at(i))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    // The exponent is taken only when a digit follows it, so "12em" still reads as 12 while "3e2"
    // reads as 300.
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < text.size() && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+'))) {
            ++j;
        }
        if (j < text.size() && isAsciiDigit(text.at(j))) {
            while (j < text.size() && isAsciiDigit(text.at(j))) {
                ++j;
            }
            i = j;
        }
    }
    QString literal = text.mid(start, i - start);
    if (literal.endsWith(QLatin1Char('.'))) {
        literal.chop(1);
    }
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever the user's system uses. A literal too
    // large for a double is refused here as well.
    const double v = QLocale::c().toDouble(literal, &ok);
    if (!ok || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

bool siteTemperature(const QString &text, double &value)
{
    double v = 0;
    // The bound is exclusive, so exactly -100 is refused too. Reading into a local keeps the
    // caller's value intact on failure.
    if (!siteLeadingNumber(text, v) || !(v > -100)) {
        return false;
    }
    value = v;
    return true;
}

bool siteNonNegative(const QString &text, double &value)
{
    double v = 0;
    if (!siteLeadingNumber(text, v) || v < 0) {
        return false;
    }
    value = v;
    return true;
}

int roundHalfUp(double value)
{
    // Adding 0.5 before the floor sends halves upward on both sides of zero: 2.5 becomes 3 and
    // -2.5 becomes -2. The negated test that follows also catches NaN, for which each ordinary
    // comparison is false, and gives it the lower limit.
    const double rounded = std::floor(value + 0.5);
    // A site's number beyond an int's range is cut to it, never converted
    // past it.
    if (!(rounded >= double(std::numeric_limits<int>::min()))) {
        return std::numeric_limits<int>::min();
    }
    if (rounded > double(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return int(rounded);
}

int siteCodeToWmo(int t)
{
    switch (t) {
    case 0: return 0;
    case 1: return 2;
    case 3: case 301: return 80;
    case 4: return 95;
    case 5: return 96;
    case 6: return 68;
    case 7: return 61;
    case 8: case 21: case 22: return 63;
    case 9: case 10: case 11: case 12: case 23: case 24: case 25: return 65;
    case 13: return 85;
    case 14: return 71;
    case 15: case 26: case 27: return 73;
    case 16: case 17: case 28: return 75;
    case 18: case 20: return 45;
    case 19: return 66;
    case 49: return 82;
    default: break;
    }
    // Two code ranges share one result, so 30 gives 45. Any other number without a case above,
    // negative ones included, ends at 3.
    if ((t >= 29 && t <= 39) || (t >= 53 && t <= 58)) {
        return 45;
    }
    return 3;
}

int siteIconNumber(const QString &text)
{
    if (text.isEmpty()) {
        return -1;
    }
    // Both letter cases are skipped: "d07" and "N07" give 7. A text with other letters in front,
    // such as "x07", gives 0 because no digits start where the prefix ends.
    int i = 0;
    while (i < text.size() && QStringLiteral("dnDN").contains(text.at(i))) {
        ++i;
    }
    if (i == text.size()) {
        return -1;
    }
    return int(leadingInteger(text, i));
}

double windLevelSpeed(const QString &text)
{
    if (text.isEmpty()) {
        return -1;
    }
    // This test comes before the digit scan, so the phrase decides the speed even when the text
    // also holds a level number.
    if (text.contains(QStringLiteral("微风"))) {
        return 11;
    }
    long best = -1;
    for (int i = 0; i < text.size();) {
        if (!text.at(i).isDigit()) {
            ++i;
            continue;
        }
        // "<3级" means below level 3, so it counts as level 2 and gives 11. In "3-4级" both runs are
        // read and the larger wins, giving level 4 and 28.
        const bool afterLess = i > 0 && text.at(i - 1) == QLatin1Char('<');
        long run = 0;
        while (i < text.size() && text.at(i).isDigit()) {
            // Capping after each digit keeps a long run of digits from overflowing; the clamp at
            // the end brings it down to level 12 anyway.
            run = std::min(run * 10 + text.at(i).digitValue(), 1000000L);
            ++i;
        }
        if (afterLess) {
            run = std::max(run - 1, 0L);
        }
        best = std::max(best, run);
    }
    if (best < 0) {
        return -1;
    }
    return kLevelSpeeds[std::clamp(best, 0L, 12L)];
}

double windTextDegrees(const QString &text)
{
    if (text.isEmpty()) {
        return -1;
    }
    // The two-character directions must stay ahead of the single ones: "东北风" contains "北风", so
    // with the order reversed it would be read as 0 instead of 45.
    static const std::pair<const char *, double> kWords[] = {
        {"东北风", 45}, {"东南风", 135}, {"西南风", 225}, {"西北风", 315},
        {"东风", 90},   {"南风", 180},   {"西风", 270},   {"北风", 0},
    };
    for (const auto &word : kWords) {
        if (text.contains(QString::fromUtf8(word.first))) {
            return word.second;
        }
    }
    return -1;
}

double windAbbreviationDegrees(const QString &text)
{
    static const char *const kPoints[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    for (int i = 0; i < 16; ++i) {
        if (text == QLatin1String(kPoints[i])) {
            // The points run clockwise from north in steps of 22.5 degrees, so "SW" at index 10
            // gives 225. The match is exact and case-sensitive.
            return i * 22.5;
        }
    }
    return -1;
}

QString siteMonthDayToDate(const QString &text)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    const long month = leadingInteger(text);
    const long day = leadingInteger(text, slash + 1);
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return QString();
    }
    const QDate today = widgetToday();
    QDate date(today.year(), int(month), int(day));
    // Handles a list that runs across New Year: on 2024-12-20, "1/5" first becomes 2024-01-05, 350
    // days back, and so moves to 2025-01-05. "12/19" is one day back and stays. The moved date can
    // be invalid, as 2/29 would be in 2025, hence the second validity check on return.
    if (date.isValid() && date.daysTo(today) > 180) {
        date = QDate(today.year() + 1, int(month), int(day));
    }
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QDateTime parseDayHourText(const QString &text)
{
    const int dayMark = text.indexOf(QStringLiteral("日"));
    if (dayMark < 0 || text.indexOf(QStringLiteral("时"), dayMark + 1) < 0) {
        return QDateTime();
    }
    const long day = leadingInteger(text);
    const long hour = leadingInteger(text, dayMark + 1);
    if (day < 1 || day > 31 || hour < 0 || hour > 23) {
        return QDateTime();
    }
    const QDate today = widgetToday();
    const QDate yesterday = today.addDays(-1);
    const QDate first(today.year(), today.month(), 1);
    // Takes the first month in which the day exists and is not before yesterday. On 30 April,
    // "01日" fails for April and becomes 1 May. On 31 January of a common year, "29日" is too old
    // for January and absent from February, so the third step gives 29 March.
    for (int i = 0; i < 3; ++i) {
        const QDate month = first.addMonths(i);
        const QDate date(month.year(), month.month(), int(day));
        if (date.isValid() && date >= yesterday) {
            return QDateTime(date, QTime(int(hour), 0, 0), Qt::LocalTime);
        }
    }
    return QDateTime();
}

void parseHourRecords(const QString &text, QList<SiteHourRecord> &records)
{
    // Whitespace separates records and commas separate fields. Field 0 is the time stamp, field 1
    // the icon text and field 3 the temperature; a piece lacking a readable stamp or temperature
    // is dropped without stopping the rest.
    const QStringList pieces = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QStringList fields = piece.split(QLatin1Char(','));
        if (fields.size() < 4) {
            continue;
        }
        SiteHourRecord record;
        record.time = parseDayHourText(fields.at(0));
        if (!record.time.isValid() || !siteTemperature(fields.at(3), record.temperature)) {
            continue;
        }
        const int number = siteIconNumber(fields.at(1));
        // An unreadable icon does not cost the record its temperature; it gets the same code 3
        // that unlisted numbers get.
        record.code = number < 0 ? 3 : siteCodeToWmo(number);
        records.append(record);
    }
}

// Accepts strings directly in the array or one array deeper, and passes over anything else.
// Records are appended, so several calls can fill one list.
void collectHourRecords(const Json::Value &value, QList<SiteHourRecord> &records)
{
    if (!value.isArray()) {
        return;
    }
    for (const Json::Value &element : value) {
        if (element.isString()) {
            parseHourRecords(QString::fromStdString(element.asString()), records);
        } else if (element.isArray()) {
            for (const Json::Value &inner : element) {
                if (inner.isString()) {
                    parseHourRecords(QString::fromStdString(inner.asString()), records);
                }
            }
        }
    }
}

bool extractScriptVar(const std::string &script, const std::string &name, Json::Value &out)
{
    const std::size_t var = script.find("var " + name);
    if (var == std::string::npos) {
        return false;
    }
    const std::size_t eq = script.find('=', var);
    if (eq == std::string::npos) {
        return false;
    }
    const std::size_t open = script.find_first_of("{[", eq);
    if (open == std::string::npos) {
        return false;
    }
    const char opening = script[open];
    const char closing = opening == '{' ? '}' : ']';
    // Only the kind of bracket that opened the value is counted; the other kind is left for the
    // JSON parser to judge. For {"a":{"b":[1]}} the depth goes 1, 2, 1, 0 and the slice ends at
    // the last brace.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = open; i < script.size(); ++i) {
        const char c = script[i];
        if (inString) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string, which would let brackets inside the text upset the depth.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == opening) {
            ++depth;
        } else if (c == closing && --depth == 0) {
            return widgetjson::parseJson(script.substr(open, i - open + 1), out);
        }
    }
    return false;
}

bool parseObjectAtFirstBrace(const std::string &text, Json::Value &out)
{
    const std::size_t brace = text.find('{');
    if (brace == std::string::npos) {
        return false;
    }
    // Parsing into a local and swapping at the end leaves the caller's value untouched when the
    // text is bad or not an object.
    Json::Value value;
    if (!widgetjson::parseJson(text.substr(brace), value) || !value.isObject()) {
        return false;
    }
    out.swap(value);
    return true;
}
