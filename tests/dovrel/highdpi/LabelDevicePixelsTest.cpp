// Item labels on a window the toolkit scales itself (QT_SCALE_FACTOR=2 and
// the like): the painter's device has two pixels per unit, and a label drawn
// as a 1x picture blown up shows its glyphs as 2 x 2 blocks.
#include "../desktop/TestShots.h"

#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/items/labels/LabelCache.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage labelOnDevice(qreal ratio)
{
    const QSize logical(150, 60);
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(20, 30, 50));
    QPainter painter(&image);
    drawItemLabel(&painter, QRect(5, 10, 140, 40), QStringLiteral("Recycle Bin"), iconTitleFontPx(1.0, 16), Qt::white);
    painter.end();
    return image;
}

// The 2 x 2 blocks of device pixels that hold some ink, and how many of them
// are not one flat colour.
struct Blocks {
    int inked = 0;
    int detailed = 0;
};

Blocks blocksOf(const QImage &image)
{
    Blocks blocks;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = image.pixel(x + 1, y);
            const QRgb c = image.pixel(x, y + 1);
            const QRgb d = image.pixel(x + 1, y + 1);
            if (qMax(qMax(qGray(a), qGray(b)), qMax(qGray(c), qGray(d))) <= 120) {
                continue;
            }
            ++blocks.inked;
            blocks.detailed += (a != b || a != c || a != d) ? 1 : 0;
        }
    }
    return blocks;
}

TEST(HighDpiItemLabels, LabelOnATwoPixelDeviceIsRenderedAtItsPixels)
{
    const QImage image = labelOnDevice(2.0);
    dvtest::saveTestShot(image, QStringLiteral("highdpi-label-device-x2"));
    const Blocks blocks = blocksOf(image);
    ASSERT_GT(blocks.inked, 40);
    // Glyph edges fall inside blocks when drawn at the device's pixels.
    EXPECT_GT(blocks.detailed * 2, blocks.inked) << blocks.detailed << " of " << blocks.inked << " inked blocks";
}

TEST(HighDpiItemLabels, LabelOnATwoPixelDeviceKeepsItsPlaceAndSize)
{
    // The same label at 1x, its ink box doubled, matches the 2x ink box within
    // a few device pixels: the label neither moves nor changes size.
    const auto inkBox = [](const QImage &image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) > 160) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    };
    const QRect single = inkBox(labelOnDevice(1.0));
    const QRect twice = inkBox(labelOnDevice(2.0));
    ASSERT_FALSE(single.isEmpty());
    const QRect expected(single.topLeft() * 2, single.size() * 2);
    EXPECT_LE(std::abs(twice.left() - expected.left()), 4) << "2x " << twice.left() << " vs " << expected.left();
    EXPECT_LE(std::abs(twice.top() - expected.top()), 4) << "2x " << twice.top() << " vs " << expected.top();
    EXPECT_LE(std::abs(twice.width() - expected.width()), 6) << "2x " << twice.width() << " vs " << expected.width();
    EXPECT_LE(std::abs(twice.height() - expected.height()), 6) << "2x " << twice.height() << " vs " << expected.height();
}

} // namespace
