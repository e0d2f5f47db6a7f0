/*
 * Combines two weather sources into one result and adds nearby earthquakes. A fetch asks both
 * sources in turn, merges them when both answer and otherwise uses the one that did, so a single
 * failing source does not fail the fetch. Callers reach the provider through one accessor, which
 * hands out an override while one is set.
 */
#include "dovrel/widgets/weather/WeatherProvider.h"

#include "dovrel/core/base/HttpGet.h"
#include "dovrel/widgets/weather/ChinaWeatherSource.h"
#include "dovrel/widgets/weather/OpenMeteoSource.h"

#include <QCoreApplication>

#include <atomic>

namespace {

} // namespace

QString CombinedWeatherProvider::name() const
{
    return QStringLiteral("china-weather+open-meteo");
}

bool CombinedWeatherProvider::searchCity(const QString &query, QList<WeatherCity> &cities, LateText *error)
{
    // An empty query succeeds with an empty list and sends no request.
    if (query.isEmpty()) {
        cities.clear();
        return true;
    }
    std::string body;
    if (!httpGet(geocodingSearchUrl(query).c_str(), body, nullptr, nullptr, nullptr, nullptr)) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "网络请求失败，请检查网络连接"));
        return false;
    }
    // Parsed into a local list so that a failed search leaves the caller's cities alone.
    QList<WeatherCity> found;
    if (!parseGeocodingResults(body, found, error)) {
        return false;
    }
    cities = found.mid(0, 10);
    return true;
}

// The site's snapshot is the base and its list of days is kept: a date found in the Open-Meteo
// data alone is not added.
WeatherSnapshot mergeWeatherSources(const WeatherSnapshot &site, const WeatherSnapshot &openMeteo)
{
    WeatherSnapshot out = site;
    if (out.hours.isEmpty()) {
        out.hours = openMeteo.hours;
    }
    for (WeatherDay &day : out.days) {
        for (const WeatherDay &other : openMeteo.days) {
            if (other.date != day.date) {
                continue;
            }
            // Sun times are taken over for every matching date, whatever the site had; the
            // air-quality index is filled in where it is still negative.
            day.sunrise = other.sunrise;
            day.sunset = other.sunset;
            if (day.air_aqi < 0) {
                day.air_aqi = other.air_aqi;
            }
            break;
        }
    }
    // Both particle values come over together, so the pair stems from one source.
    if (out.air.pm25 <= 0 && openMeteo.air.pm25 > 0) {
        out.air.pm25 = openMeteo.air.pm25;
        out.air.pm10 = openMeteo.air.pm10;
    }
    if (out.air.aqi < 0) {
        out.air.aqi = openMeteo.air.aqi;
    }
    if (out.current.apparent == 0 && openMeteo.current.apparent != 0) {
        out.current.apparent = openMeteo.current.apparent;
        out.current.apparent_valid = true;
    }
    out.provider = QStringLiteral("china-weather+open-meteo");
    return out;
}

bool CombinedWeatherProvider::fetch(const WeatherCity &city, WeatherSnapshot &out, LateText *error)
{
    if (city.name.isEmpty()) {
        setTranslatedText(error, "Weather", QT_TRANSLATE_NOOP("Weather", "城市信息无效"));
        return false;
    }
    WeatherSnapshot site;
    WeatherSnapshot openMeteo;
    LateText siteError;
    LateText openMeteoError;
    const bool siteOk = fetchChinaWeather(city, site, &siteError);
    const bool openMeteoOk = fetchOpenMeteo(city, openMeteo, &openMeteoError);
    if (!siteOk && !openMeteoOk) {
        // The site's message wins when both fail; the Open-Meteo one is used if the site left
        // none.
        if (error) {
            *error = siteError.isEmpty() ? openMeteoError : siteError;
        }
        return false;
    }
    WeatherSnapshot result;
    if (siteOk && openMeteoOk) {
        result = mergeWeatherSources(site, openMeteo);
    } else if (siteOk) {
        result = site;
        result.provider = QStringLiteral("china-weather");
    } else {
        result = openMeteo;
        result.provider = QStringLiteral("open-meteo");
    }
    // Added after the source has been chosen, so the quakes are attached whichever source
    // answered. A failed feed leaves the weather result valid.
    fetchQuakes(city, result);
    // Fails without setting `error`; DVWeatherService puts its general message in that place.
    if (!result.isComplete()) {
        return false;
    }
    out = result;
    return true;
}

namespace {
// Atomic because weatherProvider() is called on worker threads while setWeatherProvider() may swap
// the pointer. It is not owned here.
std::atomic<IWeatherProvider *> g_providerOverride{nullptr};
} // namespace

IWeatherProvider *weatherProvider()
{
    if (IWeatherProvider *provider = g_providerOverride.load()) {
        return provider;
    }
    static auto *provider = new CombinedWeatherProvider; // never destroyed: threads may outlive main
    return provider;
}

void setWeatherProvider(IWeatherProvider *provider)
{
    g_providerOverride.store(provider);
}
