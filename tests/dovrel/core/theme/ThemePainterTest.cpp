/*
 * Paints into off-screen images and reads pixels back to check panels, cover scaling, softening
 * and the pixmap cache. The picture from stripes() feeds the scaling, softening and cache tests.
 * Equal cacheKey() values show that two pixmaps share their contents, so no new one was made.
 */
#include "dovrel/core/theme/ThemePainter.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QPixmap stripes()
{
    // 200 x 100: red, green, blue thirds left to right.
    QImage img(200, 100, QImage::Format_RGB32);
    // Green stays visible from x 50 to 149, between the red and blue bands painted over it.
    img.fill(Qt::green);
    QPainter p(&img);
    p.fillRect(0, 0, 50, 100, Qt::red);
    p.fillRect(150, 0, 50, 100, Qt::blue);
    p.end();
    return QPixmap::fromImage(img);
}

TEST(ThemePainterTest, PanelRadiusIsLimitedAndCornersFollowIt)
{
    QImage canvas(100, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // The radius is held to half the shorter side: 500 becomes 40 / 2 = 20.
    EXPECT_DOUBLE_EQ(paintThemePanel(p, QRectF(0, 0, 100, 40), 500, Qt::red, 0, Qt::black, QPixmap(), QPixmap()), 20.0);
    p.end();
    EXPECT_EQ(qAlpha(canvas.pixel(0, 0)), 0);       // outside the rounded corner
    EXPECT_EQ(canvas.pixel(50, 20), qRgb(255, 0, 0)); // filled inside

    canvas.fill(Qt::transparent);
    QPainter q(&canvas);
    EXPECT_DOUBLE_EQ(paintThemePanel(q, QRectF(0, 0, 100, 40), 0.4, Qt::red, 2, Qt::blue, QPixmap(), QPixmap()), 0.4);
    EXPECT_FALSE(q.testRenderHint(QPainter::Antialiasing));
    q.end();
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 255)); // a square corner with the border
}

TEST(ThemePainterTest, CoverScalingCropsTheMiddle)
{
    // The height already fits, so the scale is 1 and 50 columns go from each side, leaving just
    // green.
    const QPixmap out = coverScaledPixmap(stripes(), QSize(100, 100));
    ASSERT_EQ(out.size(), QSize(100, 100));
    const QImage img = out.toImage();
    EXPECT_EQ(img.pixel(2, 50), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(97, 50), qRgb(0, 255, 0));
    EXPECT_TRUE(coverScaledPixmap(QPixmap(), QSize(10, 10)).isNull());
    EXPECT_TRUE(coverScaledPixmap(stripes(), QSize(0, 10)).isNull());
}

TEST(ThemePainterTest, SofteningFactors)
{
    const QPixmap src = stripes();
    EXPECT_EQ(softenPixmap(src, 1).cacheKey(), src.cacheKey());
    EXPECT_EQ(softenPixmap(src, 0).cacheKey(), src.cacheKey());
    const QImage soft = softenPixmap(src, 20).toImage(); // counts as 8: a 25 x 12 step
    EXPECT_EQ(soft.size(), src.size());
    EXPECT_NE(soft.pixel(50, 50), src.toImage().pixel(50, 50)); // the red/green edge is blurred

    // 5 / 8 is 0 in whole pixels, yet size and colour must survive.
    QPixmap tiny(5, 5);
    tiny.fill(Qt::blue);
    const QImage t = softenPixmap(tiny, 8).toImage();
    EXPECT_EQ(t.size(), QSize(5, 5));
    EXPECT_EQ(t.pixel(2, 2), qRgb(0, 0, 255));
}

TEST(ThemePainterTest, PixmapCacheRebuildsOnlyOnChange)
{
    ThemePixmapCache cache;
    const QPixmap src = stripes();
    const QPixmap a = cache.scaled(src, QSize(50, 50));
    EXPECT_EQ(cache.scaled(src, QSize(50, 50)).cacheKey(), a.cacheKey());
    EXPECT_NE(cache.scaled(src, QSize(60, 50)).cacheKey(), a.cacheKey());
    // A null source gives a null pixmap, not the one kept for this size.
    EXPECT_TRUE(cache.scaled(QPixmap(), QSize(60, 50)).isNull());
}

} // namespace
