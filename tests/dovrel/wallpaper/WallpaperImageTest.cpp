/*
 * Checks the pictures the wallpaper code produces, pixel by pixel: scaling and cropping, blur,
 * dim, the compact format for keeping a picture, and the placement of a system wallpaper on two
 * monitors. The inputs are small pictures with sharp colour edges, placed so that an offset wrong
 * by a pixel or so shows as another colour. The last tests turn to the registry values that choose
 * position, background colour and file. These share one registry and one set of environment
 * variables, so a case clears or overwrites what the case before it left.
 */
#include "WallpaperTestEnv.h"

#include "dovrel/wallpaper/WallpaperImage.h"
#include "dovrel/wallpaper/WallpaperRegistry.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

using namespace wallpapertest;

namespace {

class WallpaperImageTest : public WallpaperEnvTest {};

// A picture of horizontal (or vertical) bands: [0, a) red, [a, b) green, [b, end) blue.
QImage imageBandPicture(const QSize &size, int a, int b, bool columns)
{
    // The band edges are exclusive, so a = 12 paints rows 0 to 11 red. The tests rely on this to
    // detect a shift of a single row.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int v = columns ? x : y;
            image.setPixel(x, y, v < a ? qRgb(255, 0, 0) : v < b ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
        }
    }
    return image;
}

// The alpha byte is masked out because only the colour matters here. An image without pixels
// passes, so a caller that cares must check the size as well.
bool imageAllColour(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) {
                return false;
            }
        }
    }
    return true;
}

// A failed ASSERT in here leaves this helper but not the calling test, which then goes on without
// the value.
void setDesktopValue(const char *name, const std::string &value,
                     platform::RegType type = platform::RegType::Sz, const char *key = "Control Panel\\Desktop")
{
    ASSERT_EQ(platform::Registry::setValue(platform::Hive::CurrentUser, key, name,
                                           platform::RegValue::fromString(value, type)),
              platform::kOk);
}

TEST_F(WallpaperImageTest, CoverCutsATallPictureOneThirdAtTheTopAndAWideOneEvenly)
{
    // Tall: 192 x 144 on 192 x 108 is drawn at y = (108 - 144) / 3 = -12; the
    // 12 red rows vanish at the top and the 24 blue rows at the bottom.
    QImage target(192, 108, QImage::Format_RGB32);
    // Black is in none of the bands, so a strip that coverDraw left unpainted would fail too.
    target.fill(Qt::black);
    coverDraw(target, imageBandPicture(QSize(192, 144), 12, 120, false), target.rect());
    EXPECT_TRUE(imageAllColour(target, qRgb(0, 255, 0)));

    // Wide: 256 x 108 is drawn at x = (192 - 256) / 2 = -32.
    target.fill(Qt::black);
    // Source columns 32 to 223 land on the target, which hides exactly the 32 red columns on the
    // left and the 32 blue ones on the right.
    coverDraw(target, imageBandPicture(QSize(256, 108), 32, 224, true), target.rect());
    EXPECT_TRUE(imageAllColour(target, qRgb(0, 255, 0)));

    // One row less cut at the top would show red.
    target.fill(Qt::black);
    // With 13 red rows and 12 cut away, source row 12 lands on target row 0 and is still red.
    coverDraw(target, imageBandPicture(QSize(192, 144), 13, 120, false), target.rect());
    EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(WallpaperImageTest, BlurScalesDownByItsStepAndBack)
{
    // Neighbouring pixels alternate between black and white, so the slightest smoothing changes
    // the picture.
    QImage checker(84, 84, QImage::Format_RGB32);
    for (int y = 0; y < 84; ++y) {
        for (int x = 0; x < 84; ++x) {
            checker.setPixel(x, y, ((x + y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    // The factor is 1 + blur / 6 in whole numbers: 5 gives 1 and no change, 6 and 11 give 2, 35
    // gives 6, 40 gives 7. The side of 84 divides evenly by the factors used, so the smaller size
    // needs no rounding.
    const struct {
        int blur;
        int factor; // 0: unchanged
    } cases[] = {{0, 0}, {5, 0}, {6, 2}, {11, 2}, {12, 3}, {35, 6}, {40, 7}};
    for (const auto &c : cases) {
        const QImage out = applyWallpaperBlur(checker, c.blur);
        ASSERT_EQ(out.size(), checker.size());
        if (c.factor == 0) {
            EXPECT_EQ(out, checker) << c.blur;
            continue;
        }
        const QImage expected =
            checker.scaled(84 / c.factor, 84 / c.factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(84, 84, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Both sides are brought to one format first, since images of different formats do not
        // compare equal and applyWallpaperBlur may choose its own.
        EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32))
            << c.blur;
        EXPECT_NE(out, checker);
    }
    EXPECT_TRUE(applyWallpaperBlur(QImage(), 20).isNull());
}

TEST_F(WallpaperImageTest, DimPaintsBlackWithItsAlpha)
{
    // Values outside 0 to 1 act like the nearer bound: -1 leaves white as it is and 3 gives full
    // black. At 0.5 white drops from 255 to 127.
    const struct {
        double dim;
        int grey;
    } cases[] = {{0, 255}, {-1, 255}, {0.5, 127}, {1, 0}, {3, 0}};
    for (const auto &c : cases) {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // An unusual pen, so that a painter left in a changed state would be noticed.
        p.setPen(Qt::red);
        applyWallpaperDim(p, QRect(0, 0, 5, 10), c.dim);
        // The painter's state is restored afterwards.
        EXPECT_EQ(p.pen().color(), QColor(Qt::red));
        p.end();
        // The rectangle covers columns 0 to 4, so column 2 is dimmed and column 7 is not.
        EXPECT_EQ(qRed(image.pixel(2, 5)), c.grey) << c.dim;
        EXPECT_EQ(qRed(image.pixel(7, 5)), 255) << "outside the rectangle";
    }
}

TEST_F(WallpaperImageTest, AShowingWallpaperIsKeptInThreeBytesAPixelWithTheSameColours)
{
    QImage opaque = imageBandPicture(QSize(31, 17), 5, 11, true);
    opaque.setPixel(3, 4, qRgb(1, 2, 3)); // colours keep all eight bits of each channel
    QImage seeThrough(8, 8, QImage::Format_ARGB32_Premultiplied);
    // Alpha cannot be stored in RGB888, so this picture must keep its format or it would turn
    // opaque.
    seeThrough.fill(Qt::transparent);
    const struct {
        const char *why;
        QImage image;
        QImage::Format kept;
    } cases[] = {
        {"an opaque picture drops its unused fourth byte", opaque, QImage::Format_RGB888},
        {"a picture already kept stays", opaque.convertToFormat(QImage::Format_RGB888), QImage::Format_RGB888},
        {"transparent parts need the alpha", seeThrough, QImage::Format_ARGB32_Premultiplied},
    };
    for (const auto &c : cases) {
        const QImage kept = keptWallpaperImage(c.image);
        EXPECT_EQ(kept.format(), c.kept) << c.why;
        // The formats differ by design, so both are widened to ARGB32 before the pixels, alpha
        // included, are compared.
        EXPECT_EQ(kept.convertToFormat(QImage::Format_ARGB32), c.image.convertToFormat(QImage::Format_ARGB32))
            << c.why;
    }
    EXPECT_TRUE(keptWallpaperImage(QImage()).isNull());

    // Drawn onto a screen's 32-bit surface it gives the same pixels.
    QImage fromKept(opaque.size(), QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the finished image is compared.
        QPainter painter(&fromKept);
        painter.drawImage(0, 0, keptWallpaperImage(opaque));
    }
    EXPECT_EQ(fromKept, opaque);
}

TEST_F(WallpaperImageTest, SystemWallpaperPositionsOnTwoMonitors)
{
    const std::vector<ScreenInfo> screens = twoScreens(); // A 320x180 at 0,0; B 160x240 at 320,0
    const QRect a = screens[0].monitorRect;
    const QRect b = screens[1].monitorRect;
    const QRect virt = screens[0].virtualRect;
    const QColor bg(10, 20, 30);
    // writePicture puts the first colour on the left half and the second on the right, so the
    // colour at a pixel tells which part of the source it came from.
    const QString halves = writePicture(tempPath("halves.png"), QSize(480, 240), Qt::red, Qt::blue);
    const QString tile = writePicture(tempPath("tile.png"), QSize(100, 100), Qt::red, Qt::blue);
    const QString small = writePicture(tempPath("small.png"), QSize(100, 50), Qt::red, Qt::red);
    const QString square = writePicture(tempPath("square.png"), QSize(100, 100), Qt::green, Qt::green);

    // Span: one picture over the whole virtual desktop; its halves meet at x = 240.
    const QImage spanA = renderPositionedImage(halves, PosSpan, bg, a, virt);
    const QImage spanB = renderPositionedImage(halves, PosSpan, bg, b, virt);
    ASSERT_EQ(spanA.size(), a.size());
    ASSERT_EQ(spanB.size(), b.size());
    EXPECT_EQ(spanA.pixel(239, 90) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(spanA.pixel(241, 90) & 0xFFFFFF, 0x0000FFu);
    EXPECT_TRUE(imageAllColour(spanB, qRgb(0, 0, 255)));

    // Tile: the tiles run on across monitors (B starts at x = 320, 20 px into a tile).
    const QImage tileB = renderPositionedImage(tile, PosTile, bg, b, virt);
    // Desktop x is B's x plus 320, and the tile repeats every 100. So x = 40 is 360, column 60 of
    // a tile and blue; x = 80 is 400, column 0 of the next tile and red.
    EXPECT_EQ(tileB.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(tileB.pixel(40, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(tileB.pixel(80, 150) & 0xFFFFFF, 0xFF0000u);

    // Center: unscaled at ((320 - 100) / 2, (180 - 50) / 2) = (110, 65), background around it.
    const QImage center = renderPositionedImage(small, PosCenter, bg, a, virt);
    EXPECT_EQ(QColor(center.pixel(109, 65)), bg);
    EXPECT_EQ(center.pixel(110, 65) & 0xFFFFFF, 0xFF0000u);
    // The picture is 50 rows high from row 65, so row 115 is the first one below it.
    EXPECT_EQ(QColor(center.pixel(110, 115)), bg);

    // Fit: scaled to height 180 and centred at x = 70, bars in the background colour.
    const QImage fit = renderPositionedImage(square, PosFit, bg, a, virt);
    // The scaled square covers columns 70 to 249. The samples sit just beside the edges, with some
    // room for smoothing inside them.
    EXPECT_EQ(QColor(fit.pixel(69, 90)), bg);
    EXPECT_EQ(fit.pixel(71, 90) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(fit.pixel(248, 90) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(QColor(fit.pixel(251, 90)), bg);

    // Stretch (and unknown numbers): the whole picture, aspect ignored.
    for (int position : {int(PosStretch), 9}) {
        const QImage stretched = renderPositionedImage(halves, position, bg, b, virt);
        EXPECT_EQ(stretched.pixel(5, 120) & 0xFFFFFF, 0xFF0000u) << position;
        EXPECT_EQ(stretched.pixel(155, 120) & 0xFFFFFF, 0x0000FFu) << position;
    }
    // Fill: cover of the monitor alone (the 2:1 picture on the 2:3 monitor keeps its middle).
    const QImage fill = renderPositionedImage(halves, PosFill, bg, b, virt);
    // At scale 1 the picture starts at x = (160 - 480) / 2 = -160, which puts its colour change at
    // x = 80, between the two samples.
    EXPECT_EQ(fill.pixel(70, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(fill.pixel(90, 10) & 0xFFFFFF, 0x0000FFu);

    // A file that cannot be loaded gives a null image and not a picture in the background colour,
    // so the caller can fall back to something else.
    EXPECT_TRUE(renderPositionedImage(tempPath("missing.png").c_str(), PosFill, bg, a, virt).isNull());
}

TEST_F(WallpaperImageTest, ConfiguredPicturesOfEachMode)
{
    MonitorWallpaper solid;
    solid.mode = MonitorWallpaper::LegacySolid;
    solid.solid = QColor(1, 2, 3);
    // An output that names what was drawn. It is reused across the calls below, so each of them
    // must set or clear it.
    QString label;
    QImage image = renderConfiguredImage(QSize(20, 10), solid, QString(), label);
    EXPECT_EQ(label, "solid");
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(1, 2, 3));

    MonitorWallpaper gradient;
    gradient.mode = MonitorWallpaper::LegacyGradient;
    gradient.gradientFrom = QColor(255, 0, 0);
    gradient.gradientTo = QColor(0, 0, 255);
    image = renderConfiguredImage(QSize(20, 100), gradient, QString(), label);
    EXPECT_EQ(label, "gradient");
    // The bounds are loose because the first and last rows need not carry the exact end colours.
    EXPECT_GT(qRed(image.pixel(10, 0)), 240);
    EXPECT_GT(qBlue(image.pixel(10, 99)), 240);

    MonitorWallpaper still;
    still.mode = MonitorWallpaper::Static;
    const QString file = writePicture(tempPath("still.png"), QSize(40, 40), Qt::green, Qt::green);
    image = renderConfiguredImage(QSize(20, 10), still, file, label);
    EXPECT_EQ(label, file);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(10, 5) & 0xFFFFFF, 0x00FF00u);

    // The label still holds the file from the successful call, so the next check shows that a
    // failure clears it.
    EXPECT_TRUE(renderConfiguredImage(QSize(20, 10), still, tempPath("none.png").c_str(), label).isNull());
    EXPECT_TRUE(label.isEmpty());
    // A size without area gives null even for a plain colour, which needs no file.
    EXPECT_TRUE(renderConfiguredImage(QSize(0, 10), solid, QString(), label).isNull());
}

TEST_F(WallpaperImageTest, RegistryPositionAndBackgroundValues)
{
    const struct {
        const char *tile;  // nullptr: not set
        const char *style; // nullptr: not set
        int expected;
    } positions[] = {
        {"1", "10", PosTile}, {nullptr, "3", PosFill}, {"0", "0", PosCenter}, {nullptr, "2", PosStretch},
        {nullptr, "6", PosFit}, {nullptr, "10", PosFill}, {nullptr, "22", PosSpan}, {nullptr, nullptr, PosFill},
    };
    for (const auto &c : positions) {
        // A nullptr in the table means the value is absent, so values from the case before must be
        // gone.
        platform::Registry::deleteTree(platform::Hive::CurrentUser, "Control Panel\\Desktop");
        if (c.tile) {
            setDesktopValue("TileWallpaper", c.tile);
        }
        if (c.style) {
            setDesktopValue("WallpaperStyle", c.style);
        }
        EXPECT_EQ(systemWallpaperPosition(), c.expected) << (c.style ? c.style : "-");
    }

    const struct {
        const char *text;
        QColor expected;
    } colours[] = {
        {"0 128 255", QColor(0, 128, 255)}, {"0 128", QColor(Qt::black)}, {"0 300 0", QColor()},
        {"  10   20 30 ", QColor(10, 20, 30)}, {"x 5 6", QColor(0, 5, 6)}, {"1 2 3 4", QColor(Qt::black)},
    };
    for (const auto &c : colours) {
        setDesktopValue("Background", c.text, platform::RegType::Sz, "Control Panel\\Colors");
        const QColor got = registryBackgroundColor();
        EXPECT_EQ(got.isValid(), c.expected.isValid()) << c.text;
        // Colours are compared just for valid results; for "0 300 0" the invalid state is the
        // whole expectation.
        if (c.expected.isValid()) {
            EXPECT_EQ(got, c.expected) << c.text;
        }
    }
}

TEST_F(WallpaperImageTest, RegistryTextExpandsEnvironmentReferences)
{
    // One name is set and one is surely unset, so the tests below do not depend on the surrounding
    // environment.
    env().setVar("WPTEST_DIR", "/srv/pictures");
    env().unsetVar("WPTEST_NONE");
    const QString desktop = QStringLiteral("Control Panel\\Desktop");
    setDesktopValue("WallPaper", "%WPTEST_DIR%/a.png", platform::RegType::ExpandSz);
    EXPECT_EQ(readUserRegistryText(desktop, "WallPaper"), "/srv/pictures/a.png");
    setDesktopValue("WallPaper", "%WPTEST_NONE%/%WPTEST_DIR%", platform::RegType::Sz);
    // An unknown reference stays as written while its neighbour is expanded. This happens for a
    // plain string as well, not just for the expandable type.
    EXPECT_EQ(readUserRegistryText(desktop, "WallPaper"), "%WPTEST_NONE%//srv/pictures");
    setDesktopValue("WallPaper", "100%", platform::RegType::Sz);
    // A lone percent sign starts no reference and must not swallow text.
    EXPECT_EQ(readUserRegistryText(desktop, "WallPaper"), "100%");

    // Too long for the read buffer: nothing; too long once expanded: unexpanded.
    setDesktopValue("WallPaper", std::string(1024, 'a'));
    EXPECT_EQ(readUserRegistryText(desktop, "WallPaper"), QString());
    env().setVar("WPTEST_LONG", std::string(600, 'b'));
    // The stored text is short enough to read, but its 600 expanded characters do not fit, so the
    // caller gets the reference itself back.
    setDesktopValue("WallPaper", "%WPTEST_LONG%");
    EXPECT_EQ(readUserRegistryText(desktop, "WallPaper"), "%WPTEST_LONG%");

    // A number under the expected name is treated like a missing value and gives an empty string.
    ASSERT_EQ(platform::Registry::setDword(platform::Hive::CurrentUser, "Control Panel\\Desktop", "WallPaper", 5),
              platform::kOk);
    EXPECT_EQ(readUserRegistryText(desktop, "WallPaper"), QString());
    EXPECT_EQ(readUserRegistryText(desktop, "Missing"), QString());
}

} // namespace
