// The pixels an outline's paint touches, against the bounds it gives for
// repainting.
#include "dovrel/core/ui/PaintedOutline.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The bounds of an outline hold every pixel its paint touches, for the pens
// the desktop draws with and wider ones, antialiased or not.
TEST(PaintedOutlineTest, BoundsHoldEveryPaintedPixel)
{
    struct Case {
        PaintedOutline look;
        bool antialiased;
        const char *why;
    };
    const QColor ink(255, 0, 0);
    const Case cases[] = {
        {PaintedOutline(QPen(ink, 1), Qt::NoBrush), false, "a 1-px pen draws one pixel past the right and bottom"},
        {PaintedOutline(QPen(ink, 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin), Qt::NoBrush), false,
         "a 2-px dashed pen straddles every edge"},
        {PaintedOutline(QPen(ink, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin), QBrush(ink), 3), false,
         "a rounded hint"},
        {PaintedOutline(QPen(ink, 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin), Qt::NoBrush), true,
         "a wide antialiased pen with mitred corners"},
        {PaintedOutline(QPen(ink, 0), Qt::NoBrush), true, "a cosmetic pen"},
    };
    // The rectangle covers x 40 to 96 and y 30 to 52, well inside the 160 x 120 image, so paint
    // that spills over an edge still lands on pixels the scan can see.
    const QRect rect(40, 30, 57, 23);
    for (const Case &c : cases) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that painting has ended before the pixels are
            // read.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            c.look.paint(painter, rect);
        }
        const QRect bounds = c.look.bounds(rect);
        EXPECT_TRUE(bounds.contains(rect)) << c.why;
        // Starts null and grows to the smallest rectangle around the painted pixels. If nothing
        // was painted it stays null, and the contains() check below fails.
        QRect painted;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Faint antialiased pixels count too, since they would also be left behind by a
                // repaint that is too small.
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    painted |= QRect(x, y, 1, 1);
                }
            }
        }
        EXPECT_TRUE(bounds.contains(painted)) << c.why << ": painted " << painted.x() << "," << painted.y() << " "
                                              << painted.width() << "x" << painted.height();
        // Shows that the case means something: paint that stayed within the rectangle would pass
        // even with bounds that ignore the pen.
        EXPECT_FALSE(QRect(rect.topLeft(), rect.size()).contains(painted)) << c.why << ": the pen reaches outside";
    }
    EXPECT_TRUE(PaintedOutline(QPen(Qt::red, 2), Qt::NoBrush).bounds(QRect()).isNull()) << "no outline, nothing";
}

} // namespace
