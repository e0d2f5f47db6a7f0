// Desktop and box item labels on a screen whose fonts run at 192 DPI, the way
// a 200 % Linux desktop is set up ("Xft.dpi: 192"): the program's own scale
// is 2 there, and a label must come out twice its 100 % height, not once
// (the toolkit's DPI undone by the scale) or four times (both applied).
#include "../desktop/TestShots.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/desktop/hub/FolderDesktopView.h"
#include "dovrel/items/labels/LabelCache.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The label's height in pixels at 100 %: the application font's points at 96 DPI.
int labelHeightAt100()
{
    const QFont font = QGuiApplication::font();
    return font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF() * 96.0 / 72.0));
}

// A dark cell with one item label drawn the way the desktop draws it.
class LabelCell : public QWidget {
public:
    LabelCell(const QFont &font, int width) : font_(font)
    {
        const int line = QFontMetrics(font).height();
        setFixedSize(width, 3 * line);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(20, 30, 50));
        const int line = QFontMetrics(font_).height();
        drawItemLabel(&painter, QRect(4, line / 2, width() - 8, 2 * line), QStringLiteral("Recycle Bin"), font_,
                      Qt::white);
    }

private:
    QFont font_;
};

// Rows of the picture that hold text ink (light pixels over the dark cell).
int inkRows(const QImage &image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 160) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

QImage renderCell(const QFont &font, int width, const QString &shot)
{
    LabelCell cell(font, width);
    cell.show();
    QApplication::processEvents();
    const QImage image = cell.grab().toImage();
    dvtest::saveTestShot(image, shot);
    return image;
}

TEST(HighDpiItemLabels, ScreenRunsAt192Dpi)
{
    // Every case below relies on it (FontDpi.cpp).
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 192);
    EXPECT_GT(QGuiApplication::font().pointSizeF(), 0.0);
}

TEST(HighDpiItemLabels, LabelFontIsTheScaleTimesItsHeightAt100Percent)
{
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 192);
    const int unit = labelHeightAt100();
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
        const int expected = int(std::lround(unit * scale));
        EXPECT_EQ(iconTitleFontScaled(scale).pixelSize(), expected) << "scale " << scale;
    }
}

TEST(HighDpiItemLabels, LabelAtScale2IsTwiceAsTallAsAt100Percent)
{
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 192);
    const QImage single = renderCell(iconTitleFontPx(1.0, labelHeightAt100()), 75, QStringLiteral("highdpi-label-x1"));
    const QImage twice = renderCell(iconTitleFontScaled(2.0), 150, QStringLiteral("highdpi-label-x2"));
    const int singleInk = inkRows(single);
    const int twiceInk = inkRows(twice);
    ASSERT_GT(singleInk, 4);
    EXPECT_GE(twiceInk, singleInk * 17 / 10) << "ink rows at 100 %: " << singleInk << ", at 200 %: " << twiceInk;
    EXPECT_LE(twiceInk, singleInk * 23 / 10) << "ink rows at 100 %: " << singleInk << ", at 200 %: " << twiceInk;
}

TEST(HighDpiItemLabels, DesktopCellAtScale2IsTwiceItsSizeAt100Percent)
{
    // The desktop's cell is as tall as a medium icon and two label lines; at
    // 200 % both the icon and the lines are twice as tall as at 100 %.
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 192);
    ScreenList::instance().refresh();
    ASSERT_DOUBLE_EQ(ScreenList::instance().primaryScale(), 2.0);
    const int line = QFontMetrics(iconTitleFontPx(1.0, labelHeightAt100())).height();
    const QSize single(75, std::max(75, 58 + 2 * line + 4));
    FolderDesktopView view;
    QSize spacing;
    ASSERT_TRUE(view.GetSpacing(spacing));
    EXPECT_EQ(spacing, single * 2);
}

} // namespace
