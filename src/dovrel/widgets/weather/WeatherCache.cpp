/*
 * Maps a city's coordinates to a file name and moves snapshots between that file and memory
 * through the JSON conversion of the weather records. Loading and saving both refuse unusable
 * data, and each save first clears old backup files and makes sure the folder exists.
 */
#include "dovrel/widgets/weather/WeatherCache.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/widgets/WidgetJson.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <json/value.h>

QString weatherCacheDir()
{
    return dataRoot() + QStringLiteral("/weather");
}

QString weatherCoordText(double value)
{
    // Rounding to three decimals means that cities closer than that share a file. -33.8688 becomes
    // "-33.869" and then "m33p869".
    QString text = QString::number(value, 'f', 3);
    text.replace(QLatin1Char('-'), QLatin1Char('m'));
    text.replace(QLatin1Char('.'), QLatin1Char('p'));
    return text;
}

QString weatherCachePath(const WeatherCity &city)
{
    return weatherCacheDir() + QStringLiteral("/cache_") + weatherCoordText(city.latitude) + QLatin1Char('_') +
           weatherCoordText(city.longitude) + QStringLiteral(".json");
}

// The city passed in merely selects the file; the city in `out` is the one stored in the document.
bool loadWeatherCache(const WeatherCity &city, WeatherSnapshot &out)
{
    Json::Value root;
    // A text without any bracket is refused before parsing.
    return widgetjson::readJsonDocumentFile(weatherCachePath(city), root) && snapshotFromJson(root, out);
}

bool saveWeatherCache(const WeatherSnapshot &snapshot)
{
    if (snapshot.fetched_time <= 0 || snapshot.days.isEmpty()) {
        return false;
    }
    cleanWeatherCacheBackups();
    QDir().mkpath(weatherCacheDir());
    const std::string text = widgetjson::styledText(snapshotToJson(snapshot));
    // Leaves before the write, so an existing cache file is not replaced by an empty one.
    if (text.empty()) {
        return false;
    }
    return atomicWriteFile(weatherCachePath(snapshot.city).toStdString(), text);
}

void cleanWeatherCacheBackups()
{
    const QString folder = weatherCacheDir();
    if (!QFileInfo::exists(folder)) {
        return;
    }
    // The pattern matches the backups and not the cache files themselves, whose names end in
    // ".json".
    const QStringList names =
        QDir(folder).entryList(QStringList{QStringLiteral("cache_*.json.bak")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        QFile::remove(folder + QLatin1Char('/') + name);
    }
}
