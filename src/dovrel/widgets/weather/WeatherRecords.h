#pragma once
// The value records of the weather widget and their JSON forms: a city, the
// current conditions, air quality, hourly and daily forecast entries, nearby
// earthquakes, and the snapshot that holds them all for one city.
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

struct WeatherCity {
    std::string id; // geocoding id in decimal, or the second site's area id
    QString name;
    QString admin;
    QString country;
    double latitude = 0;
    double longitude = 0;
    QString timezone;

    // The name shown in city menus: "name · admin" unless admin is empty,
    // equal to the name or starts with it.
    QString displayName() const;
    bool operator==(const WeatherCity &o) const;
};

struct WeatherCurrent {
    double temperature = 0;
    double apparent = 0;
    bool apparent_valid = false;
    std::int32_t humidity = 0;
    double wind_speed = 0;
    double wind_direction = 0;
    std::int32_t code = 0;
    QString condition;
    QString time;
    bool operator==(const WeatherCurrent &o) const;
};

struct WeatherAir {
    std::int32_t aqi = -1;
    double pm25 = 0;
    double pm10 = 0;
    bool operator==(const WeatherAir &o) const;
};

struct WeatherHour {
    QString time;
    double temperature = 0;
    std::int32_t code = 0;
    bool operator==(const WeatherHour &o) const;
};

struct WeatherDay {
    QString date;
    std::int32_t code = 0;
    double temp_max = 0;
    double temp_min = 0;
    QString sunrise;
    QString sunset;
    double wind_speed_max = 0;
    double wind_direction = 0;
    std::int32_t air_aqi = -1;
    bool operator==(const WeatherDay &o) const;
};

struct QuakeEvent {
    QString time;
    double magnitude = 0;
    double depth = 0;
    double distance = 0;
    QString place;
    bool operator==(const QuakeEvent &o) const;
};

struct WeatherSnapshot {
    static constexpr std::int32_t kVersion = 9;

    WeatherCity city;
    WeatherCurrent current;
    WeatherAir air;
    QList<QuakeEvent> quakes;
    bool quake_ok = false;
    QList<WeatherHour> hours;
    QList<WeatherDay> days;
    std::int64_t fetched_time = 0;
    QString provider;
    std::int32_t version = kVersion;

    // Fetched at least once and holding at least one day.
    bool isComplete() const { return fetched_time >= 1 && !days.isEmpty(); }
    bool operator==(const WeatherSnapshot &o) const;
};

Q_DECLARE_METATYPE(WeatherSnapshot)
Q_DECLARE_METATYPE(WeatherCity)

// Registers the records that travel in queued signals; safe to call repeatedly.
void registerWeatherMetaTypes();

// Undoes UTF-8 text that was decoded as Latin-1; anything else comes back unchanged.
QString repairUtf8Text(const QString &text);

Json::Value cityToJson(const WeatherCity &city);
// False (city untouched) for a non-object; otherwise fills every field and is
// true when the name is not empty.
bool cityFromJson(const Json::Value &value, WeatherCity &city);

// The weather cache document (version 9).
Json::Value snapshotToJson(const WeatherSnapshot &snapshot);
// Reads a cache document; on false `out` is unchanged, on true replaced whole.
bool snapshotFromJson(const Json::Value &value, WeatherSnapshot &out);
