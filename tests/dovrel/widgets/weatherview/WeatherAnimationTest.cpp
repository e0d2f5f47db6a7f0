/*
 * Checks the weather animation both as plain functions of a phase and as the repaints of a live
 * window. The plain tests paint one frame into an image, or ask for one particle's place, so no
 * timer takes part and equal phases give equal results. The window test logs the rectangle of each
 * paint event while the event loop runs. It also moves the fixed clock, because a tick repaints
 * just the band until a minute has passed and the whole window after that.
 */
#include "dovrel/widgets/weatherview/WeatherAnimation.h"
#include "WidgetWindowTestEnv.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

using WeatherWindowTest = widgetwindowtest::WidgetWindowTest;
using widgettest::kMay1At1420;

const QRectF kAnimBand(0, 44, 350, 140);

// The image is 200 high while the band covers rows 44 to 183, so paint that spills above or below
// the band lands on pixels a test can count.
QImage animFrame(WeatherKind kind, bool night, double phase)
{
    QImage image(350, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    weatheranim::paintLayers(p, kAnimBand, kind, night, 1.0, phase);
    return image;
}

// Counts even the faintest pixel. QRect's bottom() and right() are the last row and column inside,
// hence the <= in both loops; the area must lie within the image.
int animOpaquePixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += image.pixelColor(x, y).alpha() > 0;
        }
    }
    return n;
}

TEST(WeatherAnimationTest, HashNoiseIsTheFixedFraction)
{
    EXPECT_DOUBLE_EQ(weatheranim::hashNoise(0), 0.0);
    EXPECT_NEAR(weatheranim::hashNoise(1), 0.5462073519520345, 1e-9);
    EXPECT_NEAR(weatheranim::particleNoise(3, 78.233), 0.4547492608326138, 1e-9);
    // The range is half open: noise times a loop length then stays below that length, as the
    // rain's start offset needs.
    for (int i = 0; i < 50; ++i) {
        const double v = weatheranim::particleNoise(i, 312.932);
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
}

TEST(WeatherAnimationTest, LayersFollowKindAndNight)
{
    // 14 x 14 gives 196 pixels, so more than 150 means the glow fills nearly all of it, while
    // fewer than 30 by night leaves room for a few stars.
    const QRect sunCentre(240, 70, 14, 14);
    EXPECT_GT(animOpaquePixels(animFrame(WeatherKind::Clear, false, 0), sunCentre), 150); // the glow
    EXPECT_GT(animOpaquePixels(animFrame(WeatherKind::Clear, true, 0), QRect(0, 44, 350, 140)), 0); // stars
    EXPECT_LT(animOpaquePixels(animFrame(WeatherKind::Clear, true, 0), QRect(0, 44, 350, 140)), 16 * 16);
    EXPECT_LT(animOpaquePixels(animFrame(WeatherKind::Clear, true, 0), sunCentre), 30); // no glow by night
    // Nothing outside the section.
    for (int kind = -1; kind <= 10; ++kind) {
        // The cast lets -1 through as an unknown kind, which must still paint something and stay
        // within the band.
        const QImage frame = animFrame(WeatherKind(kind), false, 3.3);
        EXPECT_EQ(animOpaquePixels(frame, QRect(0, 0, 350, 44)), 0) << kind;
        EXPECT_EQ(animOpaquePixels(frame, QRect(0, 184, 350, 16)), 0) << kind;
        EXPECT_GT(animOpaquePixels(frame, QRect(0, 44, 350, 140)), 0) << kind;
    }
    // Thunder lights the whole section in its two short windows.
    struct Flash {
        double phase;
        bool lit;
    };
    // The last pair shows that the flash comes back later in the phase, not just once at the
    // start.
    for (const Flash &f : {Flash{0.05, true}, Flash{0.15, false}, Flash{0.23, true}, Flash{0.3, false},
                           Flash{6.55, true}, Flash{6.65, false}}) {
        EXPECT_EQ(weatheranim::lightningLit(f.phase), f.lit) << f.phase;
        const QColor corner = animFrame(WeatherKind::Thunder, false, f.phase).pixelColor(2, 182);
        EXPECT_EQ(corner.alpha() > 0, f.lit) << f.phase;
    }
}

TEST(WeatherAnimationTest, ParticlesMoveByTheirSpeedsAndWrap)
{
    const double loop = 140 + 24;
    for (int i = 0; i < 10; ++i) {
        // The last two arguments bound the fall speed. Drop 3 has speed noise 0.45475, so it falls
        // 0.45475 * 40 + 120 = 138.19 per unit of phase.
        const QLineF at0 = weatheranim::rainDrop(kAnimBand, 1.0, 0, i, 120, 160);
        const QLineF at1 = weatheranim::rainDrop(kAnimBand, 1.0, 1, i, 120, 160);
        const double phaseY = weatheranim::particleNoise(i, 312.932) * loop;
        EXPECT_NEAR(at0.p2().y(), 44 + phaseY, 1e-9);
        const double speed = weatheranim::particleNoise(i, 78.233) * 40 + 120;
        EXPECT_NEAR(at1.p2().y(), 44 + std::fmod(phaseY + speed, loop), 1e-9);
        // A drop leans 0.24 sideways for each 1 down; one of length 10 would be 2.4 / 1.0284 =
        // 2.33 wide.
        EXPECT_NEAR(at1.p1().x() - at1.p2().x(), 0.24 * at1.length() / std::hypot(1, 0.24), 1e-6);
    }
    const QPointF flake0 = weatheranim::snowFlakeCentre(kAnimBand, 1.0, 0, 2);
    const QPointF flake2 = weatheranim::snowFlakeCentre(kAnimBand, 1.0, 2, 2);
    EXPECT_NE(flake0, flake2);
    EXPECT_GE(flake2.y(), 44);
    // The flake's centre may run 16 past the band's bottom at 184 before it wraps to the top.
    EXPECT_LT(flake2.y(), 44 + 156);

    // A cloud leaving on the right comes back from the left.
    double size = 0;
    double last = weatheranim::cloudLeft(kAnimBand, 1.0, 0, 0, 5, &size);
    bool wrapped = false;
    // The small step keeps the last place before the wrap close to the turning point, which the
    // margins of 2 below rely on; the cap of 400 ends the loop if no wrap comes.
    for (double phase = 0.05; phase < 400 && !wrapped; phase += 0.05) {
        const double left = weatheranim::cloudLeft(kAnimBand, 1.0, phase, 0, 5);
        // The left edge grows with the phase, so a smaller value can only be the wrap.
        if (left < last) {
            EXPECT_GT(last, 350 + size - 2);
            EXPECT_LT(left, -size + 2);
            wrapped = true;
        }
        last = left;
    }
    EXPECT_TRUE(wrapped);
}

class WeatherAnimationWindowTest : public WeatherWindowTest {};

// Records the rectangles the widget repaints.
class AnimPaintLog : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            rects << static_cast<QPaintEvent *>(event)->rect();
        }
        // Returning false passes the event on, so the widget still paints.
        return false;
    }
    QVector<QRect> rects;
};

TEST_F(WeatherAnimationWindowTest, TicksRepaintTheBandUntilAMinutePasses)
{
    WeatherSnapshot s = weathersample::snapshot(kMay1At1420);
    s.current.condition.clear();
    s.current.code = 95; // thunder
    auto w = makeWindow(s);
    ASSERT_TRUE(w->isAnimating());
    render(*w, QStringLiteral("weather_thunder_animation"));
    AnimPaintLog log;
    w->installEventFilter(&log);
    w->update(); // a full paint sets the time of the last full repaint
    ASSERT_TRUE(dvtest::waitWithEvents([&log] { return log.rects.contains(QRect(0, 0, 350, 556)); }));
    // Handles what is still queued, so that a late full paint does not land in the cleared log.
    QCoreApplication::processEvents();
    log.rects.clear();
    ASSERT_TRUE(dvtest::waitWithEvents([&log] { return log.rects.size() >= 3; }));
    const QRect band(0, 44, 350, 140);
    for (const QRect &r : log.rects) {
        EXPECT_EQ(r, band);
    }
    // Three ticks of 0.05 make 0.15; the 1e-9 allows for rounding in the sum.
    EXPECT_GE(w->animationPhase(), 0.15 - 1e-9);
    widgetclock_detail::setFixedNow(kMay1At1420 + 60);
    log.rects.clear();
    ASSERT_TRUE(dvtest::waitWithEvents([&log] { return !log.rects.isEmpty(); }));
    EXPECT_EQ(log.rects.first(), w->rect());
    log.rects.clear();
    ASSERT_TRUE(dvtest::waitWithEvents([&log] { return !log.rects.isEmpty(); }));
    EXPECT_EQ(log.rects.first(), band); // the full paint renewed the minute
    w->removeEventFilter(&log);
}

} // namespace
