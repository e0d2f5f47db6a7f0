#include "dovrel/widgets/weatherview/WeatherIcons.h"
#include "dovrel/desktop/TestShots.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// The colour at a point of the 100-unit grid of a 100 x 100 icon.
QColor iconPixel(WeatherKind kind, bool night, int x, int y)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawWeatherIcon(p, QRectF(0, 0, 100, 100), kind, night);
    p.end();
    return image.pixelColor(x, y);
}

bool iconNear(const QColor &c, int r, int g, int b)
{
    return c.alpha() > 200 && std::abs(c.red() - r) < 8 && std::abs(c.green() - g) < 8 && std::abs(c.blue() - b) < 8;
}

TEST(WeatherIconsTest, ShapesSitWhereTheGridPutsThem)
{
    struct Probe {
        int kind;
        bool night;
        int x, y;
        int r, g, b;
    };
    const Probe probes[] = {
        {0, false, 50, 50, 255, 198, 74},   // sun disc
        {0, false, 50, 20, 255, 198, 74},   // ray above the sun
        {0, true, 35, 50, 226, 232, 245},   // moon's lit side
        {1, false, 30, 28, 255, 198, 74},   // small sun behind the cloud
        {1, true, 24, 34, 226, 232, 245},   // small moon
        {1, false, 52, 62, 232, 238, 246},  // light cloud
        {2, false, 40, 40, 198, 208, 222},  // dark cloud behind
        {2, false, 56, 66, 232, 238, 246},  // light cloud moved by (4, 8)
        {3, false, 50, 86, 176, 190, 208},  // fog line
        {5, false, 33, 78, 120, 178, 232},  // rain streak
        {6, false, 44, 82, 120, 178, 232},  // heavy rain's second streak
        {7, false, 52, 79, 190, 220, 245},  // snow dot
        {8, false, 51, 80, 250, 190, 70},   // bolt
        {9, false, 70, 87, 190, 220, 245},  // sleet's snow dot
        {12, false, 52, 52, 232, 238, 246}, // unknown: light cloud
        {-1, false, 52, 52, 232, 238, 246},
    };
    for (const Probe &pr : probes) {
        const QColor c = iconPixel(WeatherKind(pr.kind), pr.night, pr.x, pr.y);
        EXPECT_TRUE(iconNear(c, pr.r, pr.g, pr.b))
            << pr.kind << (pr.night ? " night" : " day") << " at " << pr.x << "," << pr.y << ": " << c.red() << ","
            << c.green() << "," << c.blue() << "," << c.alpha();
    }
    // Night changes only the clear and partly cloudy symbols.
    EXPECT_EQ(iconPixel(WeatherKind::Clear, true, 50, 20).alpha(), 0);
    for (int kind = 2; kind <= 9; ++kind) {
        for (const QPoint &pt : {QPoint(40, 45), QPoint(50, 80), QPoint(34, 79)}) {
            EXPECT_EQ(iconPixel(WeatherKind(kind), true, pt.x(), pt.y()),
                      iconPixel(WeatherKind(kind), false, pt.x(), pt.y()))
                << kind;
        }
    }
}

TEST(WeatherIconsTest, EmptyTargetDrawsNothingAndWideTargetIsCentred)
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::red);
    drawWeatherIcon(p, QRectF(10, 10, 0, 50), WeatherKind::Clear, false);
    drawSunriseSunsetIcon(p, QRectF(10, 10, 50, 0), true, Qt::yellow);
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    EXPECT_EQ(image, [] {
        QImage blank(200, 100, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }());
    drawWeatherIcon(p, QRectF(0, 0, 200, 100), WeatherKind::Clear, false);
    p.end();
    EXPECT_TRUE(iconNear(image.pixelColor(100, 50), 255, 198, 74)); // the sun in the middle
    EXPECT_EQ(image.pixelColor(20, 50).alpha(), 0);                 // nothing in the left margin
    EXPECT_EQ(image.pixelColor(180, 50).alpha(), 0);

    QImage sun(100, 100, QImage::Format_ARGB32);
    sun.fill(Qt::transparent);
    QPainter q(&sun);
    drawSunriseSunsetIcon(q, QRectF(0, 0, 100, 100), true, QColor(255, 190, 110));
    q.end();
    EXPECT_TRUE(iconNear(sun.pixelColor(42, 55), 255, 190, 110)); // half sun above the horizon
    EXPECT_EQ(sun.pixelColor(42, 76).alpha(), 0);                 // nothing below it
    EXPECT_TRUE(iconNear(sun.pixelColor(84, 36), 255, 190, 110)); // arrow shaft
    dvtest::saveTestShot(sun, QStringLiteral("weather_sunrise_icon"));
}

} // namespace
