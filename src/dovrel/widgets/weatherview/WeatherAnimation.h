#pragma once
// The looping backdrop of the weather widget's current conditions: sun glow
// and rays or stars, drifting clouds, rain, snow, fog bands and lightning.
// Nothing is stored: each particle's place follows from its index and the
// animation clock through a fixed hash.
#include "dovrel/widgets/weather/WeatherTexts.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace weatheranim {

// fract(sin(v) * 43758.5453): a repeatable value in 0..1.
double hashNoise(double v);
// The value of property `offset` for particle `index`.
double particleNoise(int index, double offset);

// Draws the layers of `kind` (by day or night) into `r`, clipped to it.
void paintLayers(QPainter &p, const QRectF &r, WeatherKind kind, bool night, double scale, double phase);

void drawSunLayer(QPainter &p, const QRectF &r, double scale, double phase, int alpha);
void drawStarLayer(QPainter &p, const QRectF &r, double scale, double phase, int count);
void drawCloudLayer(QPainter &p, const QRectF &r, double scale, double phase, int count, int alpha, double speed);
void drawRainLayer(QPainter &p, const QRectF &r, double scale, double phase, int count, double slowest,
                   double fastest, int alpha);
void drawSnowLayer(QPainter &p, const QRectF &r, double scale, double phase, int count, int alpha);
void drawFogLayer(QPainter &p, const QRectF &r, double scale, double phase);
void drawLightning(QPainter &p, const QRectF &r, double phase);

// Geometry of single particles, as the layers draw them.
QLineF rainDrop(const QRectF &r, double scale, double phase, int index, double slowest, double fastest);
QPointF snowFlakeCentre(const QRectF &r, double scale, double phase, int index);
// The left edge of cloud `index` and its size c.
double cloudLeft(const QRectF &r, double scale, double phase, int index, double speed, double *size = nullptr);
// Whether the lightning flash is lit at this clock.
bool lightningLit(double phase);

} // namespace weatheranim
