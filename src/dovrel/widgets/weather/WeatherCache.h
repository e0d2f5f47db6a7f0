#pragma once
// One cache file per weather city in the "weather" folder of the data root,
// holding the city's last good snapshot as the weather cache document.
#include <QString>

struct WeatherCity;
struct WeatherSnapshot;

QString weatherCacheDir();
// A coordinate at three decimals with "-" as "m" and "." as "p" (39.9042 -> 39p904).
QString weatherCoordText(double value);
// <weather folder>/cache_<lat>_<lon>.json; only the coordinates choose the file.
QString weatherCachePath(const WeatherCity &city);

// False for a missing, empty, unparseable or incomplete cache (`out` untouched).
bool loadWeatherCache(const WeatherCity &city, WeatherSnapshot &out);
// Writes a complete snapshot atomically to its city's file; an incomplete one is never written.
bool saveWeatherCache(const WeatherSnapshot &snapshot);
// Removes every "cache_*.json.bak" of the weather folder.
void cleanWeatherCacheBackups();
