#pragma once
// Conversions of the second weather site's texts (numbers with units, type
// codes, wind words, day and hour stamps) into the widget's units, and the
// reading of JavaScript variable assignments out of its scripts and pages.
#include <QDateTime>
#include <QList>
#include <QString>

#include <string>

namespace Json {
class Value;
}

// One time-stamped temperature record of the site's day page.
struct SiteHourRecord {
    QDateTime time; // local
    double temperature = 0;
    int code = 0; // WMO
};

// The leading C-style decimal number starting at the first digit or "-".
bool siteLeadingNumber(const QString &text, double &value);
// A temperature above -100 (false keeps the caller's value).
bool siteTemperature(const QString &text, double &value);
// A leading number that is 0 or more.
bool siteNonNegative(const QString &text, double &value);
// Nearest integer, halves upward; beyond an int's range the nearest end of it.
int roundHalfUp(double value);

int siteCodeToWmo(int siteType);
// The number after the leading "d"/"n" letters: -1 for an empty text or
// letters only, 0 when no number follows.
int siteIconNumber(const QString &text);
// Speed in km/h of the largest wind level in the text, 11 for "微风", -1 for none.
double windLevelSpeed(const QString &text);
// Degrees of the first compass word in the text, -1 for none.
double windTextDegrees(const QString &text);
// Degrees of a 16-point abbreviation (N, NNE, ... NNW), -1 for anything else.
double windAbbreviationDegrees(const QString &text);

// "M/D" as "yyyy-MM-dd" in the current year (the next one when that lies more
// than 180 days back); empty when it does not read.
QString siteMonthDayToDate(const QString &text);
// "DD日HH时" as a local date-time in this month or the next two, not before
// yesterday; invalid when it does not read.
QDateTime parseDayHourText(const QString &text);
void parseHourRecords(const QString &text, QList<SiteHourRecord> &records);
void collectHourRecords(const Json::Value &value, QList<SiteHourRecord> &records);

// The JSON value assigned by "var <name> = ..." in a script (first match of
// the plain text), read from its opening bracket to the matching close.
bool extractScriptVar(const std::string &script, const std::string &name, Json::Value &out);
// The JSON value that begins at the first "{" (text after it ignored); must be an object.
bool parseObjectAtFirstBrace(const std::string &text, Json::Value &out);
