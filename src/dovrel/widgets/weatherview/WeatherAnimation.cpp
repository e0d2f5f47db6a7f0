/*
 * Paints animated weather scenes with QPainter as a pure function of a phase value, so no particle
 * is stored between frames. paintLayers clips to the rectangle and stacks the layers for the given
 * kind from back to front. Each layer takes a particle's fixed traits from particleNoise and adds
 * motion that grows with phase. Moving particles wrap with std::fmod, which keeps the sign of its
 * first argument, so the wrap ranges described below hold for a phase of zero or more.
 */
#include "dovrel/widgets/weatherview/WeatherAnimation.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace weatheranim {

namespace {

QColor rgba(int r, int g, int b, int a)
{
    return QColor(r, g, b, qBound(0, a, 255));
}

// A disc fading out from `colour` at the centre, A x mid / 100 at 0.55, to 0.
void fadingDisc(QPainter &p, const QPointF &c, double radius, int r, int g, int b, int alpha, int midPercent)
{
    // The middle alpha uses integer division: 34 at 45 percent gives 1530 / 100 = 15. The painter
    // is left with no pen and the gradient brush, so callers that draw afterwards must set their
    // own.
    QRadialGradient gradient(c, radius);
    gradient.setColorAt(0, rgba(r, g, b, alpha));
    gradient.setColorAt(0.55, rgba(r, g, b, alpha * midPercent / 100));
    gradient.setColorAt(1, rgba(r, g, b, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(c, radius, radius);
}

} // namespace

// Keeps only the fractional part of a strongly magnified sine, which scatters nearby inputs across
// 0 to 1. Subtracting the floor keeps the result from going negative when the sine is.
double hashNoise(double v)
{
    const double a = std::sin(v) * 43758.5453;
    return a - std::floor(a);
}

// The offset selects a trait and the index a particle, so the same pair gives the same value on
// every frame. Changing an offset rearranges the scene, and sharing one between two traits would
// make them rise and fall together.
double particleNoise(int index, double offset)
{
    return hashNoise(12.9898 * index + offset);
}

void drawSunLayer(QPainter &p, const QRectF &, double s, double phase, int alpha)
{
    const QPointF c(247 * s, 77 * s);
    fadingDisc(p, c, 58 * s, 255, 198, 74, alpha, 45);
    p.setBrush(Qt::NoBrush);
    // Rays are drawn at twice the glow's alpha, capped at 90, so 34 gives 68.
    p.setPen(QPen(rgba(255, 206, 96, qMin(2 * alpha, 90)), 2.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    for (int k = 0; k < 8; ++k) {
        // Eight rays sit 45 degrees apart and turn together by 0.18 radians per unit of phase.
        const double a = k * M_PI / 4 + 0.18 * phase;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + 38 * s * d, c + 52 * s * d);
    }
}

void drawStarLayer(QPainter &p, const QRectF &r, double s, double phase, int count)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF c(r.x() + particleNoise(i, 2425.223) * r.width(), r.y() + particleNoise(i, 2503.456) * r.height());
        const double radius = (particleNoise(i, 2581.689) * 0.7 + 0.9) * s;
        // The sine is mapped to 0 to 1 first, so alpha swings between 40 and 150 and a star never
        // vanishes. The 1.9 * i term keeps stars from twinkling in step.
        const int alpha = int((std::sin(1.6 * phase + 1.9 * i) * 0.5 + 0.5) * 110 + 40);
        p.setBrush(rgba(226, 232, 245, alpha));
        p.drawEllipse(c, radius, radius);
    }
}

// Returns the left edge of cloud i and, when size is not null, also stores its width, which the
// caller needs to scale the puffs.
double cloudLeft(const QRectF &r, double s, double phase, int i, double speed, double *size)
{
    const double c = (particleNoise(i, 1642.893) * 70 + 96) * s;
    if (size) {
        *size = c;
    }
    // The path is one cloud width longer than the view on each side, so the jump back happens out
    // of sight. With s = 1, width 300 and c = 100, the loop is 500 and the left edge runs from
    // -100 to 400 relative to r.x().
    const double loop = 2 * c + r.width();
    const double drift = particleNoise(i, 1955.825) * 0.8 + 0.6;
    return std::fmod(drift * s * speed * phase + particleNoise(i, 1877.592) * loop, loop) + r.x() - c;
}

void drawCloudLayer(QPainter &p, const QRectF &r, double s, double phase, int count, int alpha, double speed)
{
    // Each row holds a puff's centre x, centre y and radius as fractions of the cloud size.
    static const double kPuffs[3][3] = {{0.26, 0.62, 0.30}, {0.50, 0.46, 0.40}, {0.74, 0.60, 0.28}};
    for (int i = 0; i < count; ++i) {
        double c = 0;
        const double left = cloudLeft(r, s, phase, i, speed, &c);
        const double top = particleNoise(i, 1799.359) * (r.height() - 46 * s) + 10 * s + r.y();
        for (const auto &puff : kPuffs) {
            fadingDisc(p, QPointF(left + puff[0] * c, top + puff[1] * c), puff[2] * c, 226, 235, 246, alpha, 55);
        }
    }
}

QLineF rainDrop(const QRectF &r, double s, double phase, int i, double a, double b)
{
    // Drops are at most 18 * s long, so the extra 24 * s lets the upper end pass the bottom edge
    // before the wrap. At y = 0 the whole drop lies above the top edge.
    const double loop = r.height() + 24 * s;
    const double fall = (particleNoise(i, 78.233) * (b - a) + a) * s * phase;
    // The side margin of 6 * s leaves room for the slant, which shifts the lower end left by up to
    // about 4.3 * s.
    const double x = particleNoise(i, 156.466) * (r.width() - 12 * s) + 6 * s + r.x();
    const double length = (particleNoise(i, 234.699) * 9 + 9) * s;
    const double y = std::fmod(particleNoise(i, 312.932) * loop + fall, loop);
    return QLineF(x, r.y() + y - length, x - 0.24 * length, r.y() + y);
}

void drawRainLayer(QPainter &p, const QRectF &r, double s, double phase, int count, double a, double b, int alpha)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(164, 208, 244, alpha), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    for (int i = 0; i < count; ++i) {
        p.drawLine(rainDrop(r, s, phase, i, a, b));
    }
}

QPointF snowFlakeCentre(const QRectF &r, double s, double phase, int i)
{
    const double loop = r.height() + 16 * s;
    const double fall = (particleNoise(i, 860.563) * 26 + 18) * s * phase;
    const double x = particleNoise(i, 938.796) * (r.width() - 8 * s) + 4 * s + r.x();
    // Sway is a bounded sine added after the fall, so it moves a flake at most 6 * s sideways and
    // never accumulates.
    const double sway = std::sin((particleNoise(i, 1017.029) * 0.6 + 0.7) * phase + 1.7 * i) * 6 * s;
    const double y = std::fmod(particleNoise(i, 1095.262) * loop + fall, loop);
    return QPointF(x + sway, r.y() + y);
}

void drawSnowLayer(QPainter &p, const QRectF &r, double s, double phase, int count, int alpha)
{
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(228, 240, 252, alpha));
    for (int i = 0; i < count; ++i) {
        const double radius = (particleNoise(i, 1173.495) * 1.3 + 1.1) * s;
        p.drawEllipse(snowFlakeCentre(r, s, phase, i), radius, radius);
    }
}

void drawFogLayer(QPainter &p, const QRectF &r, double s, double phase)
{
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(204, 216, 230, 22));
    for (int i = 0; i < 3; ++i) {
        const double e = (particleNoise(i, 3207.553) * 3 + 5) * s;
        const double y = (particleNoise(i, 3285.786) * 0.5 + 0.24) * r.height() + r.y();
        const double o = (particleNoise(i, 3364.019) * 80 + 120) * s;
        const double drift = (particleNoise(i, 3520.485) * 6 + 8) * s * phase;
        // The left edge runs from one bar length before the view to its right edge, so a bar is
        // fully outside when it wraps.
        const double left = std::fmod(particleNoise(i, 3442.252) * (o + r.width()) + drift, o + r.width()) + r.x() - o;
        p.drawRoundedRect(QRectF(left, y, o, e), e / 2, e / 2);
    }
}

bool lightningLit(double phase)
{
    // The pattern repeats every 6.5 units of phase as a double flash: a phase of 6.75 reduces to
    // 0.25 and is lit, while 7.0 reduces to 0.5 and is dark.
    const double p = std::fmod(phase, 6.5);
    return p < 0.1 || (p > 0.2 && p < 0.26);
}

void drawLightning(QPainter &p, const QRectF &r, double phase)
{
    if (lightningLit(phase)) {
        p.fillRect(r, rgba(196, 216, 255, 45));
    }
}

void paintLayers(QPainter &p, const QRectF &r, WeatherKind kind, bool night, double s, double phase)
{
    if (r.isEmpty()) {
        return;
    }
    // The layers change pen and brush without resetting them, so this pair of save and restore is
    // what returns the caller's painter state, including its clip. Any early exit added below must
    // still reach restore.
    p.save();
    p.setClipRect(r);
    switch (kind) {
    case WeatherKind::Clear:
        night ? drawStarLayer(p, r, s, phase, 16) : drawSunLayer(p, r, s, phase, 34);
        break;
    case WeatherKind::PartlyCloudy:
        night ? drawStarLayer(p, r, s, phase, 10) : drawSunLayer(p, r, s, phase, 26);
        drawCloudLayer(p, r, s, phase, 1, 26, 6);
        break;
    case WeatherKind::Cloudy:
        drawCloudLayer(p, r, s, phase, 2, 26, 5);
        break;
    case WeatherKind::Fog:
        drawFogLayer(p, r, s, phase);
        break;
    case WeatherKind::Drizzle:
        drawCloudLayer(p, r, s, phase, 1, 22, 4);
        drawRainLayer(p, r, s, phase, 10, 120, 160, 55);
        break;
    case WeatherKind::Rain:
        drawCloudLayer(p, r, s, phase, 1, 24, 5);
        drawRainLayer(p, r, s, phase, 18, 180, 240, 70);
        break;
    case WeatherKind::HeavyRain:
        drawCloudLayer(p, r, s, phase, 2, 26, 6);
        drawRainLayer(p, r, s, phase, 30, 240, 330, 80);
        break;
    case WeatherKind::Snow:
        drawCloudLayer(p, r, s, phase, 1, 24, 5);
        drawSnowLayer(p, r, s, phase, 16, 170);
        break;
    case WeatherKind::Thunder:
        drawCloudLayer(p, r, s, phase, 2, 26, 7);
        drawRainLayer(p, r, s, phase, 22, 230, 300, 75);
        // The flash goes last so that its translucent fill brightens the clouds and rain too.
        drawLightning(p, r, phase);
        break;
    case WeatherKind::Sleet:
        drawCloudLayer(p, r, s, phase, 1, 24, 5);
        drawRainLayer(p, r, s, phase, 8, 170, 210, 55);
        drawSnowLayer(p, r, s, phase, 8, 150);
        break;
    default:
        drawCloudLayer(p, r, s, phase, 1, 20, 4);
        break;
    }
    p.restore();
}

} // namespace weatheranim
