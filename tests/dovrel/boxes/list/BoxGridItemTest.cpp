/*
 * Checks how one grid item is measured and painted: its colour tag, the rectangles for icon, label
 * and renaming, its overlay, and its look when cut or in the small view. The geometry tests work
 * on a bare record, whose layout has to run before paint() draws anything. The paint tests put a
 * record into a real list, grab the box and compare single pixels or count shades. The cut state
 * follows the clipboard, which is shared, so the test that uses it clears it before and after.
 */
#include "BoxListFixture.h"

#include "dovrel/boxes/list/BoxGridItem.h"
#include "dovrel/items/grid/CutState.h"

#include <QPainter>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

namespace {

struct TagCase {
    int width;
    int diameter;
    int inset;
};

TEST(BoxColourTag, DiameterAndInsetFollowTheIconWidth)
{
    // The values fit a diameter of 0.42 times the width, rounded, lowered to an even number and
    // kept between 10 and 20, and an inset of 0.02 times the width, rounded. For 35 that is 14.7,
    // 15, then 14, with 0.7 giving an inset of 1.
    const TagCase cases[] = {
        {48, 20, 1}, // 20.16 -> 20, 0.96 -> 1
        {16, 10, 0}, // 6.72 rounds to 7, raised to 10
        {32, 12, 1}, // 13.44 -> 13, made even
        {24, 10, 0}, // 10.08 -> 10
        {96, 20, 2}, // 40.32 capped at 20
        {35, 14, 1}, // 14.7 -> 15, made even
    };
    for (const TagCase &c : cases) {
        EXPECT_EQ(colourTagDiameter(c.width), c.diameter) << c.width;
        EXPECT_EQ(colourTagInset(c.width), c.inset) << c.width;
    }
}

QImage paintTag(const QString &color, const QRect &box)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    BoxGridItem record;
    record.color = color;
    QPainter painter(&image);
    record.paintColourTag(&painter, box);
    return image;
}

TEST(BoxColourTag, ValidColourFillsTheCircleInTheTopLeft)
{
    const QImage image = paintTag(QStringLiteral("#30A46C"), QRect(0, 0, 48, 48));
    // Centre of the d=20 circle at inset 1.
    EXPECT_EQ(image.pixelColor(11, 11), QColor(QStringLiteral("#30A46C")));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::black));
}

TEST(BoxColourTag, InvalidColourOrBoxDrawsNothing)
{
    // An empty colour serves as the reference picture; the other cases must match it pixel for
    // pixel.
    const QImage blank = paintTag(QString(), QRect(0, 0, 48, 48));
    for (const auto &c : {std::make_pair(QStringLiteral("#nothex"), QRect(0, 0, 48, 48)),
                          std::make_pair(QStringLiteral("notacolour"), QRect(0, 0, 48, 48)),
                          std::make_pair(QStringLiteral("#E5484D"), QRect(QPoint(10, 10), QPoint(5, 40)))}) {
        EXPECT_EQ(paintTag(c.first, c.second), blank) << c.first.toStdString();
    }
}

TEST(BoxGridItemLayout, PlacesIconLabelAndRenameArea)
{
    BoxGridItem record = makeRecord(QStringLiteral("/x/readme.txt"), QStringLiteral("readme.txt"));
    QFont font;
    font.setPixelSize(12);
    // The "not laid out" mode is refused even when a layout is forced.
    EXPECT_FALSE(record.layout(QSize(48, 48), QSize(75, 75), kBoxNotLaidOut, font, true));
    ASSERT_TRUE(record.layout(QSize(48, 48), QSize(75, 75), 48, font, false));
    EXPECT_FALSE(record.layout(QSize(48, 48), QSize(75, 75), 48, font, false)); // same mode, no force
    EXPECT_TRUE(record.layout(QSize(48, 48), QSize(75, 75), 48, font, true));

    EXPECT_EQ(record.cellRect, QRect(0, 0, 75, 75));
    // (75 - 48) / 2 is 13.5, cut to 13. The bottom row is 2 + 48 - 1 = 49, and the label starts on
    // that same row.
    EXPECT_EQ(record.iconRect, QRect(13, 2, 48, 48)); // centred, 2 px below the top
    EXPECT_EQ(record.labelRect.top(), record.iconRect.bottom());
    EXPECT_EQ(record.labelRect.left(), 2);
    EXPECT_GT(record.labelRect.height(), 0);
    // Corners are inclusive, so 74 is the last column of the 75 px cell. The rename area ends 2 px
    // below the label, the item 1 px below it.
    EXPECT_EQ(record.renameRect,
              QRect(QPoint(0, record.iconRect.bottom()),
                    QPoint(74, record.iconRect.bottom() + record.labelRect.height() - 1 + 2)));
    EXPECT_EQ(record.itemRect, QRect(QPoint(0, 0), QPoint(74, record.labelRect.bottom() + 1)));
}

TEST(BoxGridItemLayout, WideIconKeepsItsBottomAndSmallOverlaySitsBottomLeft)
{
    BoxGridItem record;
    record.name = QStringLiteral("wide");
    QPixmap wide(96, 48);
    wide.fill(Qt::blue);
    record.icon = QIcon(wide);
    record.overlay = solidIcon(Qt::green, 16);
    // The sizes are set by hand because buildPixmaps() is called here without layout(), which
    // would otherwise supply them.
    record.iconSize = QSize(48, 48);
    record.cellSize = QSize(75, 75);
    record.buildPixmaps();
    EXPECT_EQ(record.iconRect.bottom(), 49);
    // The 2:1 icon fits the 48 px square as 48 x 24. The bottom stays at 49, so the top moves down
    // to 26.
    EXPECT_EQ(record.iconRect.height(), 24); // 48 * 24 / 48 of the rendered 48x24 pixmap
    // A 16 px square from (13, 33) to (28, 48): flush with the icon's left edge, ending one row
    // above its bottom.
    EXPECT_EQ(record.overlayRect, QRect(QPoint(13, 49 - 16), QPoint(13 + 15, 48)));
}

TEST(BoxGridItemPaint, NothingBeforeALayout)
{
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    BoxGridItem record = makeRecord(QStringLiteral("/x/a"), QStringLiteral("a"));
    QPainter painter(&image);
    QStyleOptionViewItem option;
    // The target rectangle is a full cell, so an empty area cannot be the reason that nothing is
    // drawn.
    option.rect = QRect(0, 0, 75, 75);
    record.paint(&painter, option);
    painter.end();
    EXPECT_EQ(image, before);
}

class BoxCutPaintTest : public dvtest::TempEnvTest {};

TEST_F(BoxCutPaintTest, CutItemIsFadedWhileItsRowFillIsNot)
{
    FakeBox box;
    box.resize(400, 200);
    auto *list = new DeskBoxList(&box, 0, 48);
    list->setGeometry(0, 0, 400, 200);
    const QString path = QString::fromStdString(env().path("desk/cut.txt"));
    ASSERT_TRUE(list->addRecord(makeRecord(path, QStringLiteral("cut.txt"), Qt::red), nullptr, -1));
    list->item(0)->setSelected(true);
    box.show();

    const BoxGridItem *record = list->records().front();
    const QRect row = list->visualItemRect(list->item(0));
    const QPoint iconPixel = list->viewport()->mapTo(&box, row.topLeft() + record->iconRect.center());
    // At x = 2 this lies left of the icon, which starts at 13, but at the same height, so it shows
    // the row fill alone.
    const QPoint fillPixel = list->viewport()->mapTo(&box, row.topLeft() + QPoint(2, record->iconRect.center().y()));

    // Starts from an empty clipboard, so that the plain picture cannot show the item as already
    // cut.
    setClipboardFiles(QStringList(), false);
    const QImage plain = box.grab().toImage();
    setClipboardFiles(QStringList{path}, true);
    ASSERT_TRUE(record->IsCut());
    const QImage cut = box.grab().toImage();
    saveShot(&box, QStringLiteral("box-list-cut-item"));
    setClipboardFiles(QStringList(), false);

    EXPECT_EQ(plain.pixelColor(iconPixel).red(), 255);
    // At half opacity the red icon gives about 128 and the fill behind it adds half its own red;
    // the margin of 6 absorbs rounding.
    EXPECT_NEAR(cut.pixelColor(iconPixel).red(), 128 + plain.pixelColor(fillPixel).red() / 2, 6);
    EXPECT_EQ(cut.pixelColor(fillPixel), plain.pixelColor(fillPixel)); // the selected fill stays
    // Guards the line above: two pictures without any selection fill would match as well.
    EXPECT_NE(plain.pixelColor(fillPixel), QColor(Qt::black));
}

// The small view's one-line names are white as well: on a light box colour
// they keep a dark shadow next to the white glyphs.
TEST_F(BoxCutPaintTest, SmallViewNamesKeepAShadowOnALightBox)
{
    FakeBox box;
    box.resize(400, 200);
    auto *list = new DeskBoxList(&box, 0, kBoxSmallView);
    list->setGeometry(0, 0, 400, 200);
    // This grey of 242 lies between the two limits counted below, 120 and 250, so the background
    // adds to neither count.
    list->setStyleSheet(QStringLiteral("QListWidget { background: #F2F2F2; }"));
    const QString path = QString::fromStdString(env().path("desk/readme.txt"));
    ASSERT_TRUE(list->addRecord(makeRecord(path, QStringLiteral("readme.txt")), nullptr, -1));
    box.show();
    const QImage shot = box.grab().toImage();
    saveShot(&box, QStringLiteral("box-small-view-light"));
    const QRect row = list->visualItemRect(list->item(0)).translated(list->viewport()->mapTo(&box, QPoint(0, 0)));
    int dark = 0;
    int white = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        // Skips a square as wide as the row is high at the left, where the icon sits, so that the
        // name is what gets counted.
        for (int x = row.left() + row.height(); x <= row.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            dark += qGray(p) < 120 ? 1 : 0;
            white += qGray(p) > 250 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 10) << "the shadow";
    EXPECT_GT(white, 10) << "the white glyphs";
}

} // namespace
