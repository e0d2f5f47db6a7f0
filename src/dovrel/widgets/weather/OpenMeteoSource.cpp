/*
 * Builds the request addresses, fetches the replies and turns their JSON into weather records. A
 * forecast reply becomes a whole snapshot first, and the air-quality reply is then folded into
 * that snapshot's days by date, so the forecast has to be parsed before it. City search and the
 * earthquake feed are separate paths that share the same lenient readers, in which a missing or
 * mistyped number becomes a default. Parsers fill local records and hand over a snapshot or quake
 * list after their checks have passed.
 */
#include "dovrel/widgets/weather/OpenMeteoSource.h"

#include "dovrel/core/base/HttpGet.h"
#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/WidgetEndpoints.h"
#include "dovrel/widgets/WidgetJson.h"
#include "dovrel/widgets/weather/WeatherTexts.h"

#include "platform/UrlPart.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QUrl>

#include <json/value.h>

#include <algorithm>
#include <cmath>

using widgetjson::intOr;
using widgetjson::isNumber;
using widgetjson::looseQText;
using widgetjson::looseText;
using widgetjson::member;
using widgetjson::numberOr;

namespace {

// QString::number ignores the user's locale, so the decimal separator is a point as the query
// needs: 39.90423 gives "39.9042".
std::string coord(double v)
{
    return QString::number(v, 'f', 4).toStdString();
}

double num(const Json::Value &v)
{
    return numberOr(v, 0);
}

// Element j of a parallel array, or null past its end.
const Json::Value &at(const Json::Value &array, Json::ArrayIndex j)
{
    if (array.isArray() && j < array.size()) {
        return array[j];
    }
    return Json::Value::nullSingleton();
}

// Collects up to 24 hours, beginning with the entry for the hour of `currentTime`. If no entry
// matches, the list begins at the first one.
void readHours(const Json::Value &hourly, const QString &currentTime, QList<WeatherHour> &hours)
{
    const Json::Value &times = member(hourly, "time");
    if (!times.isArray() || times.empty()) {
        return;
    }
    const Json::Value &temps = member(hourly, "temperature_2m");
    const Json::Value &codes = member(hourly, "weather_code");
    // Thirteen characters reach up to the hour: "2024-05-01T14:15" is cut to "2024-05-01T14",
    // which matches the hourly entry "2024-05-01T14:00". An empty current time gives an empty
    // prefix, which matches the first entry.
    const QString prefix = currentTime.left(13);
    Json::ArrayIndex start = 0;
    for (Json::ArrayIndex i = 0; i < times.size(); ++i) {
        if (looseQText(times[i]).startsWith(prefix)) {
            start = i;
            break;
        }
    }
    // The time array sets the length; where a parallel array is shorter, at() yields null and the
    // value becomes 0.
    for (Json::ArrayIndex i = start; i < times.size() && hours.size() < 24; ++i) {
        WeatherHour h;
        h.time = looseQText(times[i]);
        h.temperature = num(at(temps, i));
        h.code = intOr(at(codes, i), 0);
        hours.append(h);
    }
}

// Turns the reply's parallel arrays into one record a day, driven by the time array. A column that
// is missing or too short leaves 0 or an empty text in its field without dropping the day.
void readDays(const Json::Value &daily, QList<WeatherDay> &days)
{
    const Json::Value &times = member(daily, "time");
    if (!times.isArray()) {
        return;
    }
    for (Json::ArrayIndex j = 0; j < times.size(); ++j) {
        WeatherDay d;
        d.date = looseQText(times[j]);
        d.code = intOr(at(member(daily, "weather_code"), j), 0);
        d.temp_max = num(at(member(daily, "temperature_2m_max"), j));
        d.temp_min = num(at(member(daily, "temperature_2m_min"), j));
        d.sunrise = looseQText(at(member(daily, "sunrise"), j));
        d.sunset = looseQText(at(member(daily, "sunset"), j));
        d.wind_speed_max = num(at(member(daily, "wind_speed_10m_max"), j));
        d.wind_direction = num(at(member(daily, "wind_direction_10m_dominant"), j));
        // -1 means no air-quality value yet. parseOpenMeteoAir replaces it for dates it has
        // readings for, and mergeWeatherSources tests for a negative value.
        d.air_aqi = -1;
        days.append(d);
    }
}

// A numeric id in decimal (a real one truncated); empty for anything else.
std::string decimalId(const Json::Value &id)
{
    if (id.type() == Json::realValue) {
        const double d = id.asDouble();
        // The range test comes before the cast because converting a double outside long long's
        // range is undefined. 1816670.0 gives "1816670"; NaN, infinities and magnitudes from
        // 9.0e18 up give an empty id.
        return std::isfinite(d) && std::fabs(d) < 9.0e18 ? std::to_string(static_cast<long long>(d)) : std::string();
    }
    return isNumber(id) ? looseText(id) : std::string();
}

bool get(const std::string &url, std::string &body)
{
    return httpGet(url.c_str(), body, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

// timezone=auto makes the reply's times local to the coordinates. The air request asks for the
// same, so the dates of both replies can be compared as text.
std::string openMeteoForecastUrl(const WeatherCity &city)
{
    return widgetEndpointUrl(
        WidgetEndpoint::OpenMeteoForecast,
        "/v1/forecast?latitude=" + coord(city.latitude) + "&longitude=" + coord(city.longitude) +
            "&current=temperature_2m,apparent_temperature,relative_humidity_2m,weather_code,wind_speed_10m,"
            "wind_direction_10m&hourly=temperature_2m,weather_code&daily=weather_code,temperature_2m_max,"
            "temperature_2m_min,sunrise,sunset,wind_speed_10m_max,wind_direction_10m_dominant&timezone=auto"
            "&forecast_days=15");
}

// Covers 5 days against the forecast's 15, so the later days get no air-quality index from this
// reply and keep their -1.
std::string openMeteoAirUrl(const WeatherCity &city)
{
    return widgetEndpointUrl(WidgetEndpoint::OpenMeteoAir,
                             "/v1/air-quality?latitude=" + coord(city.latitude) + "&longitude=" +
                                 coord(city.longitude) +
                                 "&current=pm2_5,pm10&hourly=pm2_5,pm10&timezone=auto&forecast_days=5");
}

std::string geocodingSearchUrl(const QString &query)
{
    // Every byte but the unreserved characters is percent-encoded.
    return widgetEndpointUrl(WidgetEndpoint::OpenMeteoGeocoding, "/v1/search?name=" +
                                                                     platform::encodeUrlPart(query.toStdString()) +
                                                                     "&count=10&language=zh&format=json");
}

std::string quakeFeedUrl()
{
    return widgetEndpointUrl(WidgetEndpoint::QuakeFeed, "/data/data.json");
}

bool fetchOpenMeteo(const WeatherCity &city, WeatherSnapshot &out, LateText *error)
{
    std::string body;
    if (!get(openMeteoForecastUrl(city), body)) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "网络请求失败，请检查网络连接"));
        return false;
    }
    WeatherSnapshot snapshot;
    if (!parseOpenMeteoForecast(body, city, snapshot, error)) {
        return false;
    }
    std::string airBody;
    // Air quality is an extra: when this request or its parsing fails, the forecast is still
    // returned as a success.
    if (get(openMeteoAirUrl(city), airBody)) {
        parseOpenMeteoAir(airBody, snapshot.air, snapshot.days);
    }
    out = snapshot;
    return true;
}

// Reads the current part first because its time decides where the hourly list begins. A reply
// without that part is refused, while gaps in the hourly or daily part are judged by isComplete()
// at the end.
bool parseOpenMeteoForecast(const std::string &body, const WeatherCity &city, WeatherSnapshot &out,
                            LateText *error)
{
    Json::Value root;
    if (!widgetjson::parseJson(body, root) || !root.isObject()) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "天气数据解析失败"));
        return false;
    }
    WeatherSnapshot s;
    s.city = city;
    s.provider = QStringLiteral("open-meteo");
    s.fetched_time = widgetNowSecs();

    const Json::Value &current = member(root, "current");
    if (!current.isObject()) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "天气数据缺少实时部分"));
        return false;
    }
    s.current.temperature = num(member(current, "temperature_2m"));
    s.current.apparent = num(member(current, "apparent_temperature"));
    s.current.apparent_valid = true;
    s.current.humidity = intOr(member(current, "relative_humidity_2m"), 0);
    s.current.wind_speed = num(member(current, "wind_speed_10m"));
    s.current.wind_direction = num(member(current, "wind_direction_10m"));
    s.current.code = intOr(member(current, "weather_code"), 0);
    s.current.time = looseQText(member(current, "time"));

    readHours(member(root, "hourly"), s.current.time, s.hours);
    readDays(member(root, "daily"), s.days);

    if (!s.isComplete()) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "天气数据不完整"));
        return false;
    }
    out = s;
    return true;
}

// Returns true when at least one air-quality index could be worked out, for the current values or
// for a day. Both parts are tried independently, so hourly readings still reach the days when the
// current ones are missing.
bool parseOpenMeteoAir(const std::string &body, WeatherAir &air, QList<WeatherDay> &days)
{
    Json::Value root;
    if (!widgetjson::parseJson(body, root) || !root.isObject()) {
        return false;
    }
    bool ok = false;
    const Json::Value &current = member(root, "current");
    // PM2.5 is the value the index is derived from, so without it the current part is skipped as a
    // whole, PM10 included.
    if (current.isObject() && isNumber(member(current, "pm2_5"))) {
        air.pm25 = member(current, "pm2_5").asDouble();
        air.pm10 = numberOr(member(current, "pm10"), 0);
        air.aqi = pm25ToAqi(air.pm25);
        ok = air.aqi >= 0;
    }

    const Json::Value &hourly = member(root, "hourly");
    const Json::Value &times = member(hourly, "time");
    const Json::Value &pm25 = member(hourly, "pm2_5");
    if (times.isArray() && pm25.isArray()) {
        QMap<QString, QPair<double, int>> byDate;
        // The arrays are parallel but may differ in length; the shorter one bounds the loop.
        const Json::ArrayIndex n = std::min(times.size(), pm25.size());
        for (Json::ArrayIndex i = 0; i < n; ++i) {
            // Null readings are left out of both sum and count. Taken as 0 they would pull the
            // day's mean down.
            if (!times[i].isString() || !isNumber(pm25[i])) {
                continue;
            }
            const QString t = QString::fromStdString(times[i].asString());
            // The first ten characters are the date, the key that WeatherDay::date is matched
            // against, so a shorter text cannot be assigned to a day.
            if (t.size() < 10) {
                continue;
            }
            // operator[] creates a missing entry with sum 0 and count 0, so the first reading of a
            // date needs no special case.
            QPair<double, int> &sum = byDate[t.left(10)];
            sum.first += pm25[i].asDouble();
            sum.second += 1;
        }
        for (WeatherDay &day : days) {
            const auto it = byDate.constFind(day.date);
            if (it == byDate.constEnd() || it->second <= 0) {
                continue;
            }
            // Mean of the readings present: 10, 20 and a null give 30 / 2 = 15, and the index is
            // taken from 15.
            day.air_aqi = pm25ToAqi(it->first / it->second);
            ok = ok || day.air_aqi >= 0;
        }
    }
    return ok;
}

bool parseGeocodingResults(const std::string &body, QList<WeatherCity> &cities, LateText *error)
{
    Json::Value root;
    if (!widgetjson::parseJson(body, root) || !root.isObject()) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "城市搜索失败"));
        return false;
    }
    // Cleared after the reply has parsed, so a failed search leaves the caller's list as it was.
    cities.clear();
    const Json::Value &results = member(root, "results");
    // A reply without a result array counts as a successful search with no matches, not as an
    // error.
    if (!results.isArray()) {
        return true;
    }
    for (const Json::Value &e : results) {
        WeatherCity city;
        const Json::Value &id = member(e, "id");
        city.id = decimalId(id);
        city.name = repairUtf8Text(looseQText(member(e, "name")));
        city.admin = repairUtf8Text(looseQText(member(e, "admin1")));
        city.country = repairUtf8Text(looseQText(member(e, "country")));
        city.latitude = num(member(e, "latitude"));
        city.longitude = num(member(e, "longitude"));
        city.timezone = looseQText(member(e, "timezone"));
        // A city without a name would be useless later: the provider refuses to fetch one, and the
        // service treats an empty name as no city set.
        if (!city.name.isEmpty()) {
            cities.append(city);
        }
    }
    return true;
}

void fetchQuakes(const WeatherCity &city, WeatherSnapshot &snapshot)
{
    if (city.name.isEmpty()) {
        return;
    }
    std::string body;
    if (!get(quakeFeedUrl(), body)) {
        return;
    }
    QList<QuakeEvent> quakes;
    if (parseQuakeFeed(body, city, quakes)) {
        // quake_ok is set even when the list is empty, which tells "feed read, nothing nearby"
        // apart from "feed not read".
        snapshot.quakes = quakes;
        snapshot.quake_ok = true;
    }
}

// Haversine formula; 12742 km is twice the mean Earth radius of 6371 km. One degree of latitude on
// the same meridian gives about 111.2 km.
double quakeDistanceKm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kRad = 3.141592653589793 / 180.0;
    const double p1 = lat1 * kRad;
    const double p2 = lat2 * kRad;
    const double dp = (lat2 - lat1) * kRad;
    const double dl = (lon2 - lon1) * kRad;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // Rounding can lift the root slightly above 1 for opposite points, and asin would then return
    // NaN; min() caps it.
    return 12742.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

// Filters the feed entry by entry and skips unsuitable ones, so a malformed entry does not spoil
// the rest. False means that the body was not a JSON array; an empty result is still a success.
bool parseQuakeFeed(const std::string &body, const WeatherCity &city, QList<QuakeEvent> &out)
{
    Json::Value root;
    if (!widgetjson::parseJson(body, root) || !root.isArray()) {
        return false;
    }
    // 604800 s is 7 days of 86400 s.
    const std::int64_t cutoff = widgetNowSecs() - 604800;
    const QString province = shortProvinceName(city.admin);
    QList<QuakeEvent> kept;
    for (const Json::Value &e : root) {
        if (!e.isObject()) {
            continue;
        }
        const Json::Value &mag = member(e, "magnitude");
        const Json::Value &lat = member(e, "latitude");
        const Json::Value &lon = member(e, "longitude");
        const QString location = looseQText(member(e, "location"));
        // Checked before any asDouble(), which throws in jsoncpp for values that cannot be
        // converted, such as objects.
        if (!isNumber(mag) || !isNumber(lat) || !isNumber(lon) || location.isEmpty()) {
            continue;
        }
        if (mag.asDouble() < 2) {
            continue;
        }
        // The location text has to begin with the short province name. If the city yields no
        // province name, this test is dropped and the distance alone decides.
        if (!province.isEmpty() && !location.startsWith(province)) {
            continue;
        }
        const QDateTime when =
            QDateTime::fromString(looseQText(member(e, "time")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!when.isValid() || when.toSecsSinceEpoch() < cutoff) {
            continue;
        }
        const double d = quakeDistanceKm(city.latitude, city.longitude, lat.asDouble(), lon.asDouble());
        // Written as a negated comparison so that a NaN distance is rejected too; d > 300 would
        // let it through.
        if (!(d <= 300)) {
            continue;
        }
        QuakeEvent q;
        // Year first and zero-padded, so comparing these texts as strings orders them by time,
        // which the sort below relies on.
        q.time = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
        q.magnitude = mag.asDouble();
        q.depth = num(member(e, "depth"));
        q.distance = d;
        q.place = location;
        kept.append(q);
    }
    // Newest first. The texts stop at the minute, so two quakes at 14:05:10 and 14:05:50 compare
    // equal and keep the feed's order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const QuakeEvent &a, const QuakeEvent &b) { return a.time > b.time; });
    // mid() copes with shorter lists: two matches give two entries.
    out = kept.mid(0, 3);
    return true;
}
