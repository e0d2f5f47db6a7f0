// What the weather widget reads from outside: every reply its two sources
// parse (the forecast, air, place search and earthquake replies of the first;
// the city list, station page, month calendar and hourly page of the second,
// each cut out of its script as the fetch does), and its cache file. Each
// reader gets the whole input. What the place search promises, judged by Qt's
// JSON reader where the reply is a JSON object in the documented shape (every
// element of "results" an object whose "name" is ASCII text): the places are
// the elements with a name, in order, each with the name Qt reads. And a
// forecast Qt's JSON writer makes of the fuzz bytes (the current weather,
// hours from the current one on, days, each with every member) is read
// with every value as written.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "dovrel/widgets/weather/ChinaWeatherConvert.h"
#include "dovrel/widgets/weather/ChinaWeatherSource.h"
#include "dovrel/widgets/weather/OpenMeteoSource.h"
#include "dovrel/widgets/weather/WeatherCache.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <json/json.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace weather_reply_target {

namespace {
WeatherCity g_city;

// The names Qt reads from a place search reply in the documented shape;
// false for any other reply.
bool qtPlaceNames(const std::string &body, QStringList &names)
{
    QJsonObject root;
    if (!dvfuzz::judgedObject(QByteArray::fromStdString(body), root)) {
        return false;
    }
    for (const QJsonValue &element : root.value("results").toArray()) {
        const QJsonValue name = element.toObject().value("name");
        if (!name.isString()) {
            return false;
        }
        for (const QChar c : name.toString()) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
                return false;
            }
        }
        if (!name.toString().isEmpty()) {
            names << name.toString();
        }
    }
    return true;
}

void judgePlaces(const std::string &body, bool read, const QList<WeatherCity> &cities)
{
    QStringList names;
    if (!qtPlaceNames(body, names)) {
        return;
    }
    QStringList ours;
    for (const WeatherCity &city : cities) {
        ours << city.name;
    }
    if (!read || ours != names) {
        dvfuzz::broken("weather_reply", "the places found are not those Qt reads in the reply");
    }
}

double generatedNumber(dvfuzz::ByteSource &bytes)
{
    return double(int(bytes.u32() % 200001) - 100000) / 100.0;
}

void checkGeneratedForecast(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(std::int64_t(1700000000 + bytes.u32() % 100000000), Qt::UTC);
    WeatherCurrent current;
    current.temperature = generatedNumber(bytes);
    current.apparent = generatedNumber(bytes);
    current.apparent_valid = true;
    current.humidity = std::int32_t(bytes.below(101));
    current.wind_speed = generatedNumber(bytes);
    current.wind_direction = double(bytes.below(360));
    current.code = std::int32_t(bytes.below(100));
    current.time = start.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    const QJsonObject currentJson{{QStringLiteral("time"), current.time},
                                  {QStringLiteral("temperature_2m"), current.temperature},
                                  {QStringLiteral("apparent_temperature"), current.apparent},
                                  {QStringLiteral("relative_humidity_2m"), current.humidity},
                                  {QStringLiteral("wind_speed_10m"), current.wind_speed},
                                  {QStringLiteral("wind_direction_10m"), current.wind_direction},
                                  {QStringLiteral("weather_code"), current.code}};
    // Hours from some before the current one: the current hour and the 23 after it are read.
    const int before = int(bytes.below(5));
    QList<WeatherHour> hours;
    QJsonArray hourTimes, hourTemps, hourCodes;
    for (int i = -before; i < 24 + int(bytes.below(5)); ++i) {
        WeatherHour hour;
        hour.time = start.addSecs(3600 * i).toString(QStringLiteral("yyyy-MM-ddTHH:00"));
        hour.temperature = generatedNumber(bytes);
        hour.code = std::int32_t(bytes.below(100));
        hourTimes.append(hour.time);
        hourTemps.append(hour.temperature);
        hourCodes.append(hour.code);
        if (i >= 0 && hours.size() < 24) {
            hours.append(hour);
        }
    }
    QList<WeatherDay> days;
    QJsonObject daily;
    QJsonArray dayLists[8];
    for (unsigned i = 1 + bytes.below(15); i > 0; --i) {
        WeatherDay day;
        const QDate date = start.date().addDays(days.size());
        day.date = date.toString(Qt::ISODate);
        day.code = std::int32_t(bytes.below(100));
        day.temp_max = generatedNumber(bytes);
        day.temp_min = generatedNumber(bytes);
        day.sunrise = day.date + QStringLiteral("T0") + QString::number(bytes.below(10)) + QStringLiteral(":12");
        day.sunset = day.date + QStringLiteral("T1") + QString::number(bytes.below(10)) + QStringLiteral(":34");
        day.wind_speed_max = generatedNumber(bytes);
        day.wind_direction = double(bytes.below(360));
        const QJsonValue values[] = {day.date, day.code, day.temp_max, day.temp_min, day.sunrise, day.sunset,
                                     day.wind_speed_max, day.wind_direction};
        for (int k = 0; k < 8; ++k) {
            dayLists[k].append(values[k]);
        }
        days.append(day);
    }
    const char *const dayNames[] = {"time", "weather_code", "temperature_2m_max", "temperature_2m_min", "sunrise",
                                    "sunset", "wind_speed_10m_max", "wind_direction_10m_dominant"};
    for (int k = 0; k < 8; ++k) {
        daily.insert(QLatin1String(dayNames[k]), dayLists[k]);
    }
    const QJsonObject root{{QStringLiteral("latitude"), 39.9},
                           {QStringLiteral("current"), currentJson},
                           {QStringLiteral("hourly"), QJsonObject{{QStringLiteral("time"), hourTimes},
                                                                  {QStringLiteral("temperature_2m"), hourTemps},
                                                                  {QStringLiteral("weather_code"), hourCodes}}},
                           {QStringLiteral("daily"), daily}};
    const std::string text = QJsonDocument(root).toJson(bytes.flag() ? QJsonDocument::Compact
                                                                      : QJsonDocument::Indented).toStdString();
    WeatherSnapshot snapshot;
    LateText error;
    if (!parseOpenMeteoForecast(text, g_city, snapshot, &error)) {
        dvfuzz::broken("weather_reply", "a forecast Qt wrote is refused:\n" + text);
    }
    if (!(snapshot.current == current) || snapshot.hours != hours || snapshot.days != days) {
        dvfuzz::broken("weather_reply", "a forecast Qt wrote reads otherwise:\n" + text);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    g_city.id = "101010100";
    g_city.name = QStringLiteral("北京");
    g_city.admin = QStringLiteral("北京市");
    g_city.country = QStringLiteral("中国");
    g_city.latitude = 39.9;
    g_city.longitude = 116.4;
    g_city.timezone = QStringLiteral("Asia/Shanghai");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    LateText error;

    checkGeneratedForecast(data, size);
    WeatherSnapshot snapshot;
    parseOpenMeteoForecast(body, g_city, snapshot, &error);
    WeatherAir air;
    parseOpenMeteoAir(body, air, snapshot.days);
    QList<WeatherCity> cities;
    const bool placesRead = parseGeocodingResults(body, cities, &error);
    judgePlaces(body, placesRead, cities);
    QList<QuakeEvent> quakes;
    parseQuakeFeed(body, g_city, quakes);

    Json::Value value;
    parseObjectAtFirstBrace(body, value);
    WeatherSnapshot site;
    QList<WeatherDay> days;
    if (extractScriptVar(body, "dataSK", value)) {
        applySiteCurrent(value, site);
    }
    if (extractScriptVar(body, "fc", value)) {
        parseSiteDaily(value, days);
    }
    if (extractScriptVar(body, "fc40", value)) {
        parseSiteMonth(value, days);
    }
    if (extractScriptVar(body, "hour3data", value)) {
        QList<SiteHourRecord> records;
        for (const char *key : {"1d", "23d", "7d"}) {
            if (value.isObject() && value.isMember(key)) {
                collectHourRecords(value[key], records);
            }
        }
        QList<WeatherHour> hours;
        interpolateSiteHours(records, hours);
    }
    QList<SiteHourRecord> records;
    parseHourRecords(QString::fromUtf8(body.data(), int(body.size())), records);

    const QString cache = weatherCachePath(g_city);
    if (dvfuzz::writeFile(QFile::encodeName(cache).toStdString(), data, size)) {
        WeatherSnapshot cached;
        loadWeatherCache(g_city, cached);
    }
    return 0;
}

} // namespace weather_reply_target
