#pragma once
// The weather symbols of the weather widget, drawn on a 100 x 100 grid that is
// fitted, centred, into the target rectangle.
#include "dovrel/widgets/weather/WeatherTexts.h"

#include <QColor>
#include <QRectF>

class QPainter;

// Night changes only the clear and partly cloudy symbols (moon for sun); an
// unknown kind draws the plain light cloud. An empty target draws nothing.
void drawWeatherIcon(QPainter &painter, const QRectF &target, WeatherKind kind, bool night);
// A half sun on the horizon with an arrow up (sunrise) or down (sunset).
void drawSunriseSunsetIcon(QPainter &painter, const QRectF &target, bool sunrise, const QColor &colour);
