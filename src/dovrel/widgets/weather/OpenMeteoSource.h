#pragma once
// The Open-Meteo forecast, air-quality and geocoding services and the
// earthquake feed: request addresses, blocking fetches through httpGet and
// the parsers of their JSON replies. Stateless; any thread.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <QList>
#include <QString>

#include <string>

// Request addresses (the base of each service, then the fixed path and query).
std::string openMeteoForecastUrl(const WeatherCity &city);
std::string openMeteoAirUrl(const WeatherCity &city);
std::string geocodingSearchUrl(const QString &query);
std::string quakeFeedUrl();

// Forecast then air quality for the city's coordinates. `error` (optional)
// gets a translated message on failure; `out` changes only on success.
bool fetchOpenMeteo(const WeatherCity &city, WeatherSnapshot &out, LateText *error);
bool parseOpenMeteoForecast(const std::string &body, const WeatherCity &city, WeatherSnapshot &out,
                            LateText *error);
// Current PM values and daily means of the hourly PM2.5 into the days of the same date.
bool parseOpenMeteoAir(const std::string &body, WeatherAir &air, QList<WeatherDay> &days);
bool parseGeocodingResults(const std::string &body, QList<WeatherCity> &cities, LateText *error);

// Sets the snapshot's quakes and quake_ok when the feed was read; silent otherwise.
void fetchQuakes(const WeatherCity &city, WeatherSnapshot &snapshot);
// Earthquakes of magnitude 2 or more, in the city's province, within 7 days
// and 300 km: the three newest.
bool parseQuakeFeed(const std::string &body, const WeatherCity &city, QList<QuakeEvent> &out);

// Great-circle distance in km.
double quakeDistanceKm(double lat1, double lon1, double lat2, double lon2);
