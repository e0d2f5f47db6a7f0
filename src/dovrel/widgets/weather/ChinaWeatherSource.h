#pragma once
// The second weather site: the city's area id from the site's city list
// (cached 30 days in the weather folder), the current observation and 7 days
// from its index script, the coming days from two month calendars and 24
// interpolated hours from its day page. Blocking; any thread.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/weather/ChinaWeatherConvert.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <QList>
#include <QString>

#include <string>

namespace Json {
class Value;
}

// Cache file of the city list in the weather folder.
QString cityScriptCachePath();

// Request addresses.
std::string cityScriptUrl();
std::string siteIndexUrl(const std::string &areaId);
std::string siteCalendarUrl(const std::string &areaId, const QDate &month);
std::string siteDayPageUrl(const std::string &areaId);
// The site's home page, sent as referrer.
std::string siteHomeUrl();

bool fetchChinaWeather(const WeatherCity &city, WeatherSnapshot &out, LateText *error);
// The city's nine-digit area id in the site's city list; "" when the city is
// not in it or the list cannot be had. `listLoaded` is false only when no list
// text could be had (neither a fresh cache nor a download); a downloaded text
// that is not a JSON object counts as a list without the city.
std::string findAreaId(const WeatherCity &city, bool &listLoaded);
std::string findAreaId(const WeatherCity &city);
std::string loadCityScript();
// GET with the browser user agent and the home page as referrer; true only
// for a successful transfer with a non-empty body.
bool fetchSiteText(const std::string &url, std::string &body);

void applySiteCurrent(const Json::Value &dataSK, WeatherSnapshot &snapshot);
void parseSiteDaily(const Json::Value &fc, QList<WeatherDay> &days);
void parseSiteMonth(const Json::Value &fc40, QList<WeatherDay> &days);
bool fetchSiteHourly(const std::string &areaId, QList<WeatherHour> &hours);
// 24 hourly entries from the current hour on, interpolated between records;
// false when fewer than two records exist.
bool interpolateSiteHours(QList<SiteHourRecord> records, QList<WeatherHour> &hours);
