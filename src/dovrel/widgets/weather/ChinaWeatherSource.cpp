/*
 * Builds a weather snapshot for a city from the site's scripts and pages. The city's station code
 * is looked up in a city list cached on disk, and that code forms the addresses of the index,
 * calendar and day pages. Script variables cut from those pages are converted into current
 * conditions, days and hours, with unreadable fields left at their defaults. Days from the index
 * page are gathered before calendar days, because the later merge keeps the first entry of a date.
 * The result reaches the caller only if the finished snapshot counts as complete.
 */
#include "dovrel/widgets/weather/ChinaWeatherSource.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/HttpGet.h"
#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/WidgetEndpoints.h"
#include "dovrel/widgets/WidgetJson.h"
#include "dovrel/widgets/weather/ChinaWeatherConvert.h"
#include "dovrel/widgets/weather/WeatherCache.h"
#include "dovrel/widgets/weather/WeatherTexts.h"
#include "platform/fs/AtomicFile.h"

#include "platform/UrlPart.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <json/value.h>

#include <algorithm>
#include <functional>

using widgetjson::looseQText;
using widgetjson::looseText;
using widgetjson::member;

namespace {

const char *const kBrowserAgent = "Mozilla/5.0";

QString isoMinute(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

// The -1 values mark wind speed and air quality as not read, since 0 would pass for a real
// measurement.
WeatherDay newSiteDay()
{
    WeatherDay day;
    day.wind_speed_max = -1;
    day.air_aqi = -1;
    return day;
}

void applyDayCode(const QString &iconText, WeatherDay &day)
{
    const int number = siteIconNumber(iconText);
    if (number >= 0) {
        day.code = siteCodeToWmo(number);
    }
}

// Direction and speed are judged separately, so a text that yields only one of them still sets
// that one. Zero degrees is north, which is why the test is for 0 or more.
void applyDayWind(const QString &directionText, const QString &levelText, WeatherDay &day)
{
    const double degrees = windTextDegrees(directionText);
    if (degrees >= 0) {
        day.wind_direction = degrees;
    }
    const double speed = windLevelSpeed(levelText);
    if (speed >= 0) {
        day.wind_speed_max = speed;
    }
}

// Sorted by date, dates before today and repeated dates dropped (the first
// entry of a date wins), at most 15.
QList<WeatherDay> keepComingDays(QList<WeatherDay> days)
{
    // The sort must be stable: entries of one date keep their order of arrival, and that decides
    // which of them survives below. The yyyy-MM-dd form makes plain text order the same as date
    // order.
    std::stable_sort(days.begin(), days.end(),
                     [](const WeatherDay &a, const WeatherDay &b) { return a.date < b.date; });
    const QString today = widgetToday().toString(QStringLiteral("yyyy-MM-dd"));
    QList<WeatherDay> kept;
    for (const WeatherDay &day : days) {
        // Because the list is sorted, comparing with the last kept day is enough to find every
        // repeat.
        if (day.date < today || (!kept.isEmpty() && kept.last().date == day.date)) {
            continue;
        }
        kept.append(day);
        if (kept.size() == 15) {
            break;
        }
    }
    return kept;
}

// The cached list counts when it is at most 30 days old and still parses.
bool usableCityScript(const QString &path, std::string &script)
{
    const QFileInfo info(path);
    if (!info.exists() || info.lastModified().date().daysTo(widgetToday()) > 30) {
        return false;
    }
    std::string text;
    Json::Value root;
    // The text is parsed here just to prove that it holds an object; the caller's string is
    // replaced only after that succeeds.
    if (!readWholeFile(path.toStdString(), text) || text.empty() ||
        !parseObjectAtFirstBrace(text, root)) {
        return false;
    }
    script.swap(text);
    return true;
}

// The first member, in byte order of the keys, accepted by `match`.
const Json::Value *firstMember(const Json::Value &object, const std::function<bool(const std::string &)> &match)
{
    // The returned pointer refers into the object passed in, so it holds only while that object
    // lives unchanged.
    for (const std::string &key : object.getMemberNames()) {
        if (match(key)) {
            return &object[key];
        }
    }
    return nullptr;
}

QString shortCityKey(const std::string &key)
{
    return shortCityName(QString::fromStdString(key));
}

} // namespace

QString cityScriptCachePath()
{
    return weatherCacheDir() + QStringLiteral("/weathercom_city.js");
}

std::string cityScriptUrl()
{
    return widgetEndpointUrl(WidgetEndpoint::ChinaWeatherScript, "/weather2020/search/city.js");
}

std::string siteIndexUrl(const std::string &areaId)
{
    return widgetEndpointUrl(WidgetEndpoint::ChinaWeatherData, "/weather_index/" + platform::encodeUrlPart(areaId) + ".html");
}

// Only the year and month of the date matter: any day in May 2024 gives a path ending in
// "/calendar_new/2024/<areaId>_202405.html".
std::string siteCalendarUrl(const std::string &areaId, const QDate &month)
{
    return widgetEndpointUrl(WidgetEndpoint::ChinaWeatherData,
                             "/calendar_new/" + std::to_string(month.year()) + "/" + platform::encodeUrlPart(areaId) + "_" +
                                 month.toString(QStringLiteral("yyyyMM")).toStdString() + ".html");
}

std::string siteDayPageUrl(const std::string &areaId)
{
    return widgetEndpointUrl(WidgetEndpoint::ChinaWeatherPage, "/weather1d/" + platform::encodeUrlPart(areaId) + ".shtml");
}

std::string siteHomeUrl()
{
    return widgetEndpointUrl(WidgetEndpoint::ChinaWeatherPage, "/");
}

// Sends the site's home page as the referer, and counts an empty body as a failed fetch so callers
// need not test for it.
bool fetchSiteText(const std::string &url, std::string &body)
{
    const std::string referer = siteHomeUrl();
    return httpGet(url.c_str(), body, nullptr, nullptr, kBrowserAgent, referer.c_str()) && !body.empty();
}

// Prefers the cached list and downloads otherwise. An empty string means that no list could be
// had, and findAreaId relies on that to tell a failed download from an unknown city.
std::string loadCityScript()
{
    const QString path = cityScriptCachePath();
    std::string script;
    if (usableCityScript(path, script)) {
        return script;
    }
    std::string body;
    if (!httpGet(cityScriptUrl().c_str(), body, nullptr, nullptr, kBrowserAgent, nullptr) || body.empty()) {
        return std::string();
    }
    // The body is stored without being parsed. If it turns out not to be a list, the check on the
    // cached file refuses it next time and a new download follows.
    QDir().mkpath(weatherCacheDir());
    // A failed write only costs a download next time.
    platform::writeFileAtomic(path.toStdString(), body);
    return body;
}

// Walks the list from province to city to district and returns the station code, or an empty
// string when any step fails. The flag is set before the parsing, so it tells whether a list
// arrived, not whether the city was found.
std::string findAreaId(const WeatherCity &city, bool &listLoaded)
{
    const std::string script = loadCityScript();
    // A list that came but holds no object is a list without the city; only
    // one that could not be had at all leaves the city's station unknown.
    listLoaded = !script.empty();
    Json::Value root;
    if (!parseObjectAtFirstBrace(script, root)) {
        return std::string();
    }
    const std::string province = shortProvinceName(city.admin).toStdString();
    const std::string name = city.name.toStdString();
    if (province.empty() || name.empty()) {
        return std::string();
    }
    const Json::Value &provinceObject = member(root, province.c_str());
    if (!provinceObject.isObject()) {
        return std::string();
    }
    const QString shortName = shortCityName(city.name);
    // The exact name is tried first; only then are the keys compared by short name, with
    // non-object members passed over.
    const Json::Value *cityObject = provinceObject.isMember(name) ? &provinceObject[name] : nullptr;
    if (!cityObject) {
        cityObject = firstMember(provinceObject, [&](const std::string &key) {
            return provinceObject[key].isObject() && shortCityKey(key) == shortName;
        });
    }
    // The emptiness test matters for the fallback below, which takes the first member name and
    // would have none to take.
    if (!cityObject || !cityObject->isObject() || cityObject->empty()) {
        return std::string();
    }
    // Prefers the district that shares the city's short name, as the one standing for the city
    // itself; otherwise the first key in byte order is used.
    const Json::Value *district =
        firstMember(*cityObject, [&](const std::string &key) { return shortCityKey(key) == shortName; });
    if (!district) {
        district = &(*cityObject)[cityObject->getMemberNames().front()];
    }
    const std::string areaId = looseText(member(*district, "AREAID"));
    // Only a code of exactly nine characters is accepted; a missing or shorter one counts as not
    // found.
    return areaId.size() == 9 ? areaId : std::string();
}

std::string findAreaId(const WeatherCity &city)
{
    bool listLoaded = false;
    return findAreaId(city, listLoaded);
}

// Each field is written only when its text can be read, so a partial object updates what it can
// and leaves the rest of the snapshot alone.
void applySiteCurrent(const Json::Value &dataSK, WeatherSnapshot &s)
{
    if (!dataSK.isObject()) {
        return;
    }
    double v = 0;
    siteTemperature(looseQText(member(dataSK, "temp")), s.current.temperature);
    if (siteNonNegative(looseQText(member(dataSK, "SD")), v)) {
        s.current.humidity = roundHalfUp(v);
    }
    siteNonNegative(looseQText(member(dataSK, "wse")), s.current.wind_speed);
    // The wind word is tried first and the compass abbreviation only when it gives nothing. The
    // test is for below 0 because north is a valid 0.
    double degrees = windTextDegrees(looseQText(member(dataSK, "WD")));
    if (degrees < 0) {
        degrees = windAbbreviationDegrees(looseQText(member(dataSK, "wde")));
    }
    if (degrees >= 0) {
        s.current.wind_direction = degrees;
    }
    const QString condition = looseQText(member(dataSK, "weather"));
    if (!condition.isEmpty()) {
        s.current.condition = condition;
    }
    const int number = siteIconNumber(looseQText(member(dataSK, "weathercode")));
    if (number >= 0) {
        s.current.code = siteCodeToWmo(number);
    }
    if (siteNonNegative(looseQText(member(dataSK, "aqi")), v)) {
        s.air.aqi = roundHalfUp(v);
    }
    const QString time = looseQText(member(dataSK, "time"));
    // The site gives only a clock time, so today's date is put in front: "14:35:20" becomes
    // today's date followed by "T14:35". Anything shorter than five characters is ignored.
    if (time.size() >= 5) {
        s.current.time = widgetToday().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.left(5);
    }
}

void parseSiteDaily(const Json::Value &fc, QList<WeatherDay> &days)
{
    const Json::Value &list = member(fc, "f");
    if (!list.isArray()) {
        return;
    }
    for (const Json::Value &e : list) {
        if (!e.isObject()) {
            continue;
        }
        WeatherDay day = newSiteDay();
        day.date = siteMonthDayToDate(looseQText(member(e, "fi")));
        // A day without a readable date cannot be sorted or merged, so it is dropped; other
        // unreadable fields merely keep their defaults.
        if (day.date.isEmpty()) {
            continue;
        }
        siteTemperature(looseQText(member(e, "fc")), day.temp_max);
        siteTemperature(looseQText(member(e, "fd")), day.temp_min);
        applyDayCode(looseQText(member(e, "fa")), day);
        applyDayWind(looseQText(member(e, "fe")), looseQText(member(e, "fg")), day);
        days.append(day);
    }
}

void parseSiteMonth(const Json::Value &fc40, QList<WeatherDay> &days)
{
    if (!fc40.isArray()) {
        return;
    }
    const QDate today = widgetToday();
    for (const Json::Value &e : fc40) {
        if (!e.isObject() || looseText(member(e, "cla")) != "d15") {
            continue;
        }
        const QString dateText = looseQText(member(e, "date"));
        const QDate date = QDate::fromString(dateText, QStringLiteral("yyyyMMdd"));
        // Today up to 14 days ahead makes a window of 15 dates, the same number that
        // keepComingDays lets through.
        if (dateText.size() != 8 || !date.isValid() || date < today || today.daysTo(date) > 14) {
            continue;
        }
        WeatherDay day = newSiteDay();
        day.date = date.toString(QStringLiteral("yyyy-MM-dd"));
        siteTemperature(looseQText(member(e, "hmax")), day.temp_max);
        siteTemperature(looseQText(member(e, "hmin")), day.temp_min);
        applyDayCode(looseQText(member(e, "c1")), day);
        // One text carries both direction and level, so it is passed twice: "东北风3-4级" gives 45
        // degrees and 28 km/h.
        const QString wind = looseQText(member(e, "wd1"));
        applyDayWind(wind, wind, day);
        days.append(day);
    }
}

// Fills 24 hourly slots, starting at the current full hour, from records at irregular times. The
// records are taken by value, so sorting leaves the caller's list alone, and the output is
// assigned only at the end.
bool interpolateSiteHours(QList<SiteHourRecord> records, QList<WeatherHour> &hours)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const SiteHourRecord &a, const SiteHourRecord &b) { return a.time < b.time; });
    if (records.size() < 2) {
        return false;
    }
    QList<SiteHourRecord> distinct;
    // Of several records with the same time the first to arrive is kept, which also rules out a
    // zero time span in the division below.
    for (const SiteHourRecord &r : records) {
        if (distinct.isEmpty() || distinct.last().time != r.time) {
            distinct.append(r);
        }
    }
    const QDateTime now = widgetNowLocal();
    const QDateTime base(now.date(), QTime(now.time().hour(), 0, 0), Qt::LocalTime);
    QList<WeatherHour> built;
    for (int k = 0; k < 24; ++k) {
        const QDateTime t = base.addSecs(3600LL * k);
        const SiteHourRecord *m = nullptr;
        const SiteHourRecord *o = nullptr;
        // Finds the neighbours of the slot: m is the latest record at or before it, o the first
        // one after it. Both point into the list built above, which must not change while they are
        // in use.
        for (const SiteHourRecord &r : distinct) {
            if (r.time <= t) {
                m = &r;
            } else {
                o = &r;
                break;
            }
        }
        // The list is not empty, so at least one neighbour exists. A slot before the first record
        // copies that record, and one after the last copies the last. Codes are always copied,
        // since a value between two codes would mean nothing.
        const SiteHourRecord &from = m ? *m : *o;
        WeatherHour hour;
        hour.time = isoMinute(t);
        hour.code = from.code;
        hour.temperature = from.temperature;
        // Temperature moves in a straight line between the neighbours: with 10 at 08:00 and 16 at
        // 11:00, the 09:00 slot gets 10 + 6 * 3600 / 10800 = 12.
        if (m && o && o->time > m->time) {
            const double span = double(m->time.secsTo(o->time));
            hour.temperature = m->temperature + (o->temperature - m->temperature) * double(m->time.secsTo(t)) / span;
        }
        built.append(hour);
    }
    if (built.size() <= 1) {
        return false;
    }
    hours = built;
    return true;
}

bool fetchSiteHourly(const std::string &areaId, QList<WeatherHour> &hours)
{
    std::string body;
    Json::Value data;
    if (!fetchSiteText(siteDayPageUrl(areaId), body) || !extractScriptVar(body, "hour3data", data)) {
        return false;
    }
    QList<SiteHourRecord> records;
    // The order of the keys sets priority: when two lists hold a record for the same time, the one
    // collected first is kept.
    for (const char *key : {"1d", "23d", "7d"}) {
        collectHourRecords(member(data, key), records);
    }
    return interpolateSiteHours(records, hours);
}

// Works on a local snapshot, so the caller's one is unchanged on every failure, and each failing
// path sets an error text before it returns.
bool fetchChinaWeather(const WeatherCity &city, WeatherSnapshot &out, LateText *error)
{
    bool listLoaded = false;
    const std::string areaId = findAreaId(city, listLoaded);
    if (areaId.empty()) {
        // Without the city list (offline, the site down) the city is not
        // known to be missing: say what really failed. A list that came but
        // does not hold the city, or is not a list at all, has no station
        // code for it.
        setTranslatedText(error, "Weather", listLoaded ? QT_TRANSLATE_NOOP("Weather", "找不到这个城市的天气站编码")
                                   : QT_TRANSLATE_NOOP("Weather", "网络请求失败，请检查网络连接"));
        return false;
    }
    std::string body;
    if (!fetchSiteText(siteIndexUrl(areaId), body)) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "网络请求失败，请检查网络连接"));
        return false;
    }
    Json::Value first;
    if (!parseObjectAtFirstBrace(body, first)) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "天气数据解析失败"));
        return false;
    }
    WeatherSnapshot s;
    s.city = city;
    s.city.id = areaId;
    s.provider = QStringLiteral("china-weather");
    s.fetched_time = widgetNowSecs();

    // One value is reused for all the extractions, so it may be read only right after an
    // extraction that succeeded; otherwise it could still hold the previous variable.
    Json::Value value;
    if (extractScriptVar(body, "dataSK", value)) {
        applySiteCurrent(value, s);
    }
    QList<WeatherDay> days;
    if (extractScriptVar(body, "fc", value)) {
        parseSiteDaily(value, days);
    }
    const QDate today = widgetToday();
    // Reads this month's calendar and then the next one, as the 15 days may run past the month's
    // end. The loop stops early once 15 entries are gathered, counted before old and repeated
    // dates are removed. A month that cannot be fetched is passed over.
    for (int i = 0; i < 2 && days.size() < 15; ++i) {
        std::string month;
        if (fetchSiteText(siteCalendarUrl(areaId, today.addMonths(i)), month) &&
            extractScriptVar(month, "fc40", value)) {
            parseSiteMonth(value, days);
        }
    }
    s.days = keepComingDays(days);
    // The result is not checked here: on failure the hours stay empty, and the completeness test
    // below decides whether the snapshot can be used.
    fetchSiteHourly(areaId, s.hours);

    if (!s.isComplete()) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "天气数据不完整"));
        return false;
    }
    out = s;
    return true;
}
