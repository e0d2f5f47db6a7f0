#pragma once
// Pure functions that turn weather numbers into texts, colours and visual
// kinds, read time texts and shorten Chinese place names. Texts are translated
// in the context "Weather" at the moment of the call; any thread may call them.
#include <QColor>
#include <QString>

enum class WeatherKind {
    Clear = 0,
    PartlyCloudy = 1,
    Cloudy = 2,
    Fog = 3,
    Drizzle = 4,
    Rain = 5,
    HeavyRain = 6,
    Snow = 7,
    Thunder = 8,
    Sleet = 9,
};

// Whether the code is one of the table's (weatherCodeText says "未知" for any other).
bool weatherCodeKnown(int wmoCode);
QString weatherCodeText(int wmoCode);
WeatherKind weatherKindFromCode(int wmoCode);
// For the second weather site's Chinese condition texts.
WeatherKind weatherKindFromText(const QString &condition);

// PM2.5 (µg/m³) to the 0..500 air-quality index; -1 for a negative value.
int pm25ToAqi(double pm25);
QString aqiLevelText(int aqi);
QColor aqiColor(int aqi);

// The compass sector of a wind direction; empty for a value that is not finite.
QString windDirectionText(double degrees);
// Beaufort level 0..12 of a speed in km/h; 0 for a value that is not a number.
int beaufortLevel(double kmh);

// "HH:mm" of an ISO date-time, else the five characters after the first
// blank, else empty.
QString clockText(const QString &time);
// The two digits after the "T" (or the first blank), or -1.
int hourOfTimeText(const QString &time);
// Night between sunset and sunrise when both are known, else before 6 and from 18 on.
bool isNightAt(const QString &time, const QString &sunrise, const QString &sunset);

// Cut one administrative suffix ("省", "自治区", "市", ...) that is shorter than the name.
QString shortProvinceName(const QString &name);
QString shortCityName(const QString &name);
