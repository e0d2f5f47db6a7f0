#pragma once
// The one weather provider of the process: city search through the geocoding
// service, and a fetch that merges the second weather site with Open-Meteo
// and adds the nearby earthquakes. Stateless, so any number of threads may
// call it at once.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <QList>
#include <QString>

class IWeatherProvider {
public:
    virtual ~IWeatherProvider() = default;
    virtual QString name() const = 0;
    virtual bool searchCity(const QString &query, QList<WeatherCity> &cities, LateText *error) = 0;
    virtual bool fetch(const WeatherCity &city, WeatherSnapshot &out, LateText *error) = 0;
};

class CombinedWeatherProvider : public IWeatherProvider {
public:
    QString name() const override;
    bool searchCity(const QString &query, QList<WeatherCity> &cities, LateText *error) override;
    bool fetch(const WeatherCity &city, WeatherSnapshot &out, LateText *error) override;
};

// Created on first use, lives until the process ends; the provider set by
// setWeatherProvider while one is set.
IWeatherProvider *weatherProvider();
// Replaces the provider (tests use fakes; nullptr restores the real one). The
// caller keeps it alive while any fetch may use it.
void setWeatherProvider(IWeatherProvider *provider);

// The second site's snapshot completed from Open-Meteo's: hours when the site
// has none, sunrise, sunset and missing day AQI by date, missing air values and
// a zero felt temperature.
WeatherSnapshot mergeWeatherSources(const WeatherSnapshot &site, const WeatherSnapshot &openMeteo);
