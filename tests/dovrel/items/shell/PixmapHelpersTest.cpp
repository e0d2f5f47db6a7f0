/*
 * Checks the pictures made for items: the administrator shield, the icon of a file, the images of
 * a system icon, fading, and the place of the shortcut arrow. The shield is worked out once and
 * then remembered for the whole process, with its pixmaps in QPixmapCache, so what one test finds
 * would reach the next without a reset. Pictures are judged by size, by sampled pixels or by
 * cacheKey, not compared whole. The arrow test works on rectangles and small pixmaps and needs no
 * temporary environment.
 */
#include "support/FifoGuard.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "platform/registry/Registry.h"
#include "platform/gui/shell/SystemImageList.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmapCache>

namespace {

// The value named 77 under this key replaces the shield; it holds a file name, a comma and an icon
// index.
const char *const kShellIcons = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";

// Clears the remembered shield on both sides of a test: before it, against what ran earlier in the
// process, and after it, so that an override set here does not reach later tests.
class PixmapHelpersTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        pixmaphelpers_detail::resetUacShieldState();
    }
    void TearDown() override
    {
        pixmaphelpers_detail::resetUacShieldState();
        dvtest::TempEnvTest::TearDown();
    }
    QString path(const std::string &rel) { return QString::fromStdString(env().path(rel)); }
};

TEST_F(PixmapHelpersTest, ShieldSizesAndCache)
{
    // The rows fit 22/48 of the icon size, rounded, but at least 8: 32 gives 14.67 and so 15,
    // while 16 gives 7.33, rounded to 7 and raised to 8.
    const struct {
        int size;
        int pixels;
    } cases[] = {{48, 22}, {16, 8}, {32, 15}, {96, 44}, {1, 8}};
    for (const auto &c : cases) {
        const QPixmap shield = uacShieldPixmap(c.size);
        EXPECT_EQ(QSize(c.pixels, c.pixels), shield.size()) << c.size;
    }
    EXPECT_TRUE(uacShieldPixmap(0).isNull());
    EXPECT_TRUE(uacShieldPixmap(-5).isNull());
    QPixmap cached;
    // The cache key carries the shield's own 22 pixels, not the icon size 48 that was asked for.
    // Equal cacheKey values mean that the second call handed out the cached pixmap instead of
    // drawing another.
    ASSERT_TRUE(QPixmapCache::find("dovrel/uac_shield/22", &cached));
    EXPECT_EQ(cached.cacheKey(), uacShieldPixmap(48).cacheKey());
}

TEST_F(PixmapHelpersTest, ShieldFromUserOverride)
{
    QImage green(64, 64, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(path("shield.png")));
    // The shield has not been asked for since SetUp, so the first call below finds this value.
    ASSERT_EQ(platform::kOk, platform::Registry::setString(platform::Hive::CurrentUser, kShellIcons, "77",
                                                           env().path("shield.png") + ",0"));
    const QImage shield = uacShieldPixmap(48).toImage();
    ASSERT_EQ(QSize(22, 22), shield.size());
    // The pixel is taken from the middle, away from edges blurred by scaling 64 down to 22, and
    // its alpha is filled in so that only the colour is compared.
    EXPECT_EQ(QColor(Qt::green).rgb(), shield.pixel(11, 11) | 0xff000000u);

    // A value of another type is not a location: our own shield is drawn.
    pixmaphelpers_detail::resetUacShieldState();
    ASSERT_EQ(platform::kOk, platform::Registry::setDword(platform::Hive::CurrentUser, kShellIcons, "77", 5));
    EXPECT_FALSE(uacShieldPixmap(48).isNull());
}

TEST_F(PixmapHelpersTest, EmptyOverrideTurnsShieldsOffForGood)
{
    ASSERT_EQ(platform::kOk, platform::Registry::setString(platform::Hive::CurrentUser, kShellIcons, "77", ""));
    EXPECT_TRUE(uacShieldPixmap(48).isNull());
    ASSERT_EQ(platform::kOk, platform::Registry::deleteValue(platform::Hive::CurrentUser, kShellIcons, "77"));
    // Deleting the value brings no shield back, because the answer was remembered at the first
    // call. It holds for sizes not asked for before too; only resetUacShieldState makes the
    // registry count again.
    EXPECT_TRUE(uacShieldPixmap(48).isNull());
    EXPECT_TRUE(uacShieldPixmap(16).isNull());
}

TEST_F(PixmapHelpersTest, TransparencyAndFading)
{
    // An image without pixels counts as wholly transparent, so the fraction is defined without
    // dividing by zero.
    EXPECT_DOUBLE_EQ(1.0, transparentFraction(QImage()));
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    EXPECT_DOUBLE_EQ(1.0, transparentFraction(image));
    // Makes the upper 128 of 256 rows opaque, which leaves exactly half of the pixels transparent.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgba(200, 10, 10, 255));
    EXPECT_DOUBLE_EQ(0.5, transparentFraction(image));
    // RGB32 has no alpha channel, so nothing in it can be transparent.
    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    EXPECT_DOUBLE_EQ(0.0, transparentFraction(opaque));

    // The 60 is an alpha out of 255. The colour must survive the fading: red reads 200 again, not
    // the 47 (200 * 60 / 255) that is stored when premultiplied.
    const QImage faded = fadePixmap(QPixmap::fromImage(image), 60).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(60, qAlpha(faded.pixel(5, 5)));
    EXPECT_EQ(200, qRed(faded.pixel(5, 5)));
    // Row 200 lies in the lower half, which was transparent before and must not gain any alpha.
    EXPECT_EQ(0, qAlpha(faded.pixel(5, 200)));
}

TEST_F(PixmapHelpersTest, IconForPictureShowsThePicture)
{
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("desk/photo.JPG"), "JPG"));
    const QIcon icon = iconForPath(path("desk/photo.JPG"));
    ASSERT_FALSE(icon.isNull());
    const QImage shown = icon.pixmap(20, 20).toImage();
    // JPEG is lossy, so the red is checked against limits and not for its exact value.
    EXPECT_GT(qRed(shown.pixel(10, 10)), 200);
    EXPECT_LT(qGreen(shown.pixel(10, 10)), 60);
    // A picture that does not exist gives no icon, while an existing file of another kind gets
    // one.
    EXPECT_TRUE(iconForPath(path("desk/missing.png")).isNull());
    dvtest::writeFile(env().path("desk/notes.txt"), "x");
    EXPECT_FALSE(iconForPath(path("desk/notes.txt")).isNull());
}

TEST_F(PixmapHelpersTest, PictureNameOnANamedPipeIsNotWaitedOn)
{
    dvtest::writeFile(env().path("desk/keep"), "");
    fifoguard::FifoGuard pipe(env().path("desk/pipe.png"));
    ASSERT_TRUE(pipe.created());
    // Opening a pipe for reading normally blocks until a writer turns up, so a loader that trusted
    // the .png suffix would hang the desktop on this file.
    EXPECT_TRUE(iconForPath(path("desk/pipe.png")).isNull());
    EXPECT_TRUE(pipe.finish()) << "the picture loader waited on the pipe";
}

TEST_F(PixmapHelpersTest, SystemIconLeavesOutMostlyEmptyLargest)
{
    // The theme gets this picture at 48 pixels only, so no larger image can be filled from it.
    const QString dir = QString::fromStdString(env().dataHome()) + "/icons/hicolor/48x48/mimetypes";
    QDir().mkpath(dir);
    QImage small(48, 48, QImage::Format_ARGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(dir + "/dvtest-pixmap-kind.png"));
    const int padded = platform::SystemImageList::indexOfSource("theme:dvtest-pixmap-kind");
    QList<QSize> sizes;
    for (const QImage &image : systemImagesOfIndex(padded)) {
        sizes.append(image.size());
    }
    // Three sizes come back and not four: the largest would hold the 48 pixel picture in a mostly
    // empty square and is left out. The drawn folder below fills all four.
    EXPECT_EQ((QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}), sizes);

    const int drawn = platform::SystemImageList::indexOfSource("builtin:folder");
    EXPECT_EQ(4, systemImagesOfIndex(drawn).size());
    EXPECT_EQ(4, systemIconOfIndex(drawn).availableSizes().size());
    EXPECT_TRUE(systemIconOfIndex(-1).isNull());
}

} // namespace

namespace {

TEST(ShortcutOverlay, TheArrowTakesAtMostHalfTheIconSoThePictureShows)
{
    const struct {
        int icon;
        int overlay;
        int side;
    } rows[] = {
        {16, 16, 8},   // the theme's 16 px arrow on a 16 px icon: half of it
        {24, 16, 12},  // still at most half
        {32, 16, 16},  // from 32 px on the 16 px arrow keeps its size
        {48, 16, 16},
        {48, 48, 24},  // a scalable arrow as large as the icon
        {256, 16, 16}, // large icons keep the small arrow
        {8, 16, 8},    // at least 8 px, never more than the icon
    };
    for (const auto &row : rows) {
        // The icon lies away from the origin, so a place worked out without its offset fails the
        // checks on the left edge and on containment.
        const QRect icon(10, 20, row.icon, row.icon);
        const QRect place = shortcutOverlayRect(icon, row.overlay);
        // The side is the smaller of the arrow and half the icon, raised to 8 where that is less:
        // 48 with 48 gives 24, while 8 with 16 gives 4 and so 8, the whole icon.
        EXPECT_EQ(place.width(), row.side) << row.icon << " / " << row.overlay;
        EXPECT_EQ(place.height(), row.side) << row.icon;
        EXPECT_EQ(place.left(), icon.left()) << row.icon;
        EXPECT_TRUE(icon.contains(place)) << row.icon;
        // QRect::bottom() is top + height - 1, the last row inside; one row of play is allowed for
        // rounding.
        EXPECT_GE(place.bottom(), icon.bottom() - 1) << "in the bottom-left corner, " << row.icon;
    }
    EXPECT_TRUE(shortcutOverlayRect(QRect(), 16).isNull());
    EXPECT_TRUE(shortcutOverlayRect(QRect(0, 0, 16, 16), 0).isNull());

    // The picture is made for the place, not drawn over the whole icon.
    QPixmap arrow(16, 16);
    arrow.fill(Qt::gray);
    // A 16 pixel icon leaves the arrow 8 pixels, and the pixmap must already have that size.
    const QPixmap small = shortcutOverlayPixmap(QIcon(arrow), QRect(0, 0, 16, 16));
    EXPECT_EQ(logicalWidth(small), 8);
    EXPECT_TRUE(shortcutOverlayPixmap(QIcon(), QRect(0, 0, 16, 16)).isNull());
}

} // namespace
