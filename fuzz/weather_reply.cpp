// What the weather widget reads from outside: every reply its two sources
// parse (the forecast, air, place search and earthquake replies of the first;
// the city list, station page, month calendar and hourly page of the second,
// each cut out of its script as the fetch does), and its cache file. Each
// reader gets the whole input. What the place search promises, judged by Qt's
// JSON reader where the reply is a JSON object in the documented shape (every
// element of "results" an object whose "name" is ASCII text): the places are
// the elements with a name, in order, each with the name Qt reads.
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "dovrel/widgets/weather/ChinaWeatherConvert.h"
#include "dovrel/widgets/weather/ChinaWeatherSource.h"
#include "dovrel/widgets/weather/OpenMeteoSource.h"
#include "dovrel/widgets/weather/WeatherCache.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <json/json.h>

#include <QFile>
#include <QJsonArray>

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
