/*
 * Paints weather symbols and a sunrise or sunset mark from plain QPainter shapes. Both entry
 * points call beginGrid, which saves the painter and maps a 100-unit grid onto the target, and
 * finish with restore, so the caller gets its own pen, brush and transform back. In between, the
 * helpers work in grid units with y growing downwards. Later shapes cover earlier ones, so the
 * order of the calls decides what lies in front.
 */
#include "dovrel/widgets/weatherview/WeatherIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor kSun(255, 198, 74);
const QColor kMoon(226, 232, 245);
const QColor kLightCloud(232, 238, 246);
const QColor kDarkCloud(198, 208, 222);
const QColor kRain(120, 178, 232);
const QColor kSnow(190, 220, 245);
const QColor kFog(176, 190, 208);
const QColor kLightning(250, 190, 70);

QPen roundPen(const QColor &colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Centres the largest square of the target and maps the 100-unit grid onto it.
bool beginGrid(QPainter &p, const QRectF &target)
{
    // Written as negations so that NaN is refused along with zero and negative sizes. Nothing is
    // saved yet here, so a caller that gets false must not call restore.
    if (!(target.width() > 0) || !(target.height() > 0)) {
        return false;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double side = qMin(target.width(), target.height());
    // A 200 x 100 target gives side 100, so the grid starts 50 right of its left edge at scale 1.
    p.translate(target.left() + (target.width() - side) / 2, target.top() + (target.height() - side) / 2);
    p.scale(side / 100.0, side / 100.0);
    return true;
}

void drawSun(QPainter &p, const QPointF &c, double r)
{
    p.setPen(roundPen(kSun, 6));
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        const QPointF d(qCos(a), qSin(a));
        // The rays stand 45 degrees apart; with r = 22 they run from 29 to 39 units from the
        // centre.
        p.drawLine(c + (r + 7) * d, c + (r + 17) * d);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kSun);
    p.drawEllipse(c, r, r);
}

void drawMoon(QPainter &p, const QPointF &c, double r)
{
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    QPainterPath bite;
    bite.addEllipse(c + QPointF(0.55 * r, -0.45 * r), 0.92 * r, 0.92 * r);
    p.setPen(Qt::NoPen);
    p.setBrush(kMoon);
    p.drawPath(disc.subtracted(bite));
}

// The flat underside lies at 75 + dy, so dy = -6 puts it at 69, just above rain streaks that start
// at 72.
void drawCloud(QPainter &p, const QColor &colour, double dy)
{
    QPainterPath path;
    // The circles and the base overlap; under the default odd-even rule those overlaps would
    // become holes.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(34, 60 + dy), 15, 15);
    path.addEllipse(QPointF(52, 52 + dy), 21, 21);
    path.addEllipse(QPointF(70, 62 + dy), 13, 13);
    path.addRect(QRectF(34, 60 + dy, 36, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path.simplified());
}

// Spreads n streaks over x 34 to 70, each leaning 4 units left; n = 4 gives a step of 12. n must
// be at least 2, because n - 1 is the divisor.
void drawRainStreaks(QPainter &p, int n, double top, double len)
{
    const double step = 36.0 / (n - 1);
    p.setPen(roundPen(kRain, 5));
    for (int i = 0; i < n; ++i) {
        p.drawLine(QPointF(34 + i * step, top), QPointF(30 + i * step, top + len));
    }
}

void drawSnowDots(QPainter &p, int n, double top)
{
    const double step = 36.0 / (n - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(kSnow);
    for (int i = 0; i < n; ++i) {
        p.drawEllipse(QPointF(34 + i * step, top + 5), 3.6, 3.6);
    }
}

void drawBolt(QPainter &p)
{
    const QPointF points[] = {{55, 64}, {43, 84}, {51, 84}, {45, 97}, {63, 76}, {54, 76}, {60, 64}};
    p.setPen(Qt::NoPen);
    p.setBrush(kLightning);
    p.drawPolygon(points, 7);
}

void drawFogLines(QPainter &p)
{
    p.setPen(roundPen(kFog, 5));
    p.drawLine(QPointF(28, 76), QPointF(72, 76));
    p.drawLine(QPointF(34, 86), QPointF(66, 86));
    p.drawLine(QPointF(26, 96), QPointF(74, 96));
}

} // namespace

void drawWeatherIcon(QPainter &p, const QRectF &target, WeatherKind kind, bool night)
{
    if (!beginGrid(p, target)) {
        return;
    }
    switch (kind) {
    case WeatherKind::Clear:
        night ? drawMoon(p, {50, 50}, 27) : drawSun(p, {50, 50}, 22);
        break;
    case WeatherKind::PartlyCloudy:
        night ? drawMoon(p, {36, 34}, 18) : drawSun(p, {36, 34}, 13);
        drawCloud(p, kLightCloud, 8);
        break;
    case WeatherKind::Cloudy:
        drawCloud(p, kDarkCloud, -8);
        // Moves the light cloud down and right of the dark one; the final restore undoes the
        // shift.
        p.translate(4, 8);
        drawCloud(p, kLightCloud, 0);
        break;
    case WeatherKind::Fog:
        drawCloud(p, kDarkCloud, -6);
        drawFogLines(p);
        break;
    case WeatherKind::Drizzle:
        drawCloud(p, kLightCloud, -6);
        drawRainStreaks(p, 3, 74, 8);
        break;
    case WeatherKind::Rain:
        drawCloud(p, kLightCloud, -6);
        drawRainStreaks(p, 3, 72, 14);
        break;
    case WeatherKind::HeavyRain:
        drawCloud(p, kDarkCloud, -8);
        drawRainStreaks(p, 4, 70, 20);
        break;
    case WeatherKind::Snow:
        drawCloud(p, kLightCloud, -6);
        drawSnowDots(p, 3, 74);
        break;
    case WeatherKind::Thunder:
        drawCloud(p, kDarkCloud, -8);
        drawBolt(p);
        break;
    case WeatherKind::Sleet:
        drawCloud(p, kLightCloud, -6);
        drawRainStreaks(p, 2, 72, 12);
        drawSnowDots(p, 2, 82);
        break;
    default:
        drawCloud(p, kLightCloud, 0);
        break;
    }
    p.restore();
}

void drawSunriseSunsetIcon(QPainter &p, const QRectF &target, bool sunrise, const QColor &colour)
{
    if (!beginGrid(p, target)) {
        return;
    }
    p.save();
    // Only the part above the horizon at y = 70 shows: 24 units of the 32-unit disc at sunrise, 8
    // at sunset.
    p.setClipRect(QRectF(0, 0, 100, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(42, sunrise ? 62 : 78), 16, 16);
    // Lifts the clip before the horizon is drawn, as its 5-unit pen reaches down to 72.5.
    p.restore();
    p.setPen(roundPen(colour, 5));
    p.drawLine(QPointF(10, 70), QPointF(74, 70));
    p.setPen(roundPen(colour, 6));
    const QPointF tip(84, sunrise ? 26 : 46);
    p.drawLine(QPointF(84, sunrise ? 46 : 26), tip);
    p.drawLine(tip, QPointF(75, 36));
    p.drawLine(tip, QPointF(93, 36));
    p.restore();
}
