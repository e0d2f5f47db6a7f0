// The desktop's cells for every allowed icon size: room for the icon and two
// lines of its name, and the desk document records the size in use.
#include "HubTestFixture.h"

#include "TestShots.h"
#include "dovrel/items/labels/LabelRender.h"

#include <QFontMetrics>
#include <QImage>

namespace {

// Walks a table of icon sizes through the real desktop. Each row stores its size in the
// configuration, builds a fresh hub and looks up one file with a very long name. The item's icon,
// label and hit rectangles must then lie inside its cell, and the dumped desk document must carry
// the same size. The hub is torn down before the next row, so no layout carries over.
struct IconSizeRow {
    int size;
    const char *why;
};

TEST_F(HubTest, EveryIconSizeGetsACellWithRoomForTheIconAndTwoLinesOfItsName)
{
    const QString path = file(QStringLiteral("quarterly budget overview for the whole planning team 2026.txt"));
    const IconSizeRow rows[] = {
        {16, "smaller than any size the shell measures"},
        {24, "between the smallest sizes"},
        {32, "the shell's small icons: a share of the measured cell"},
        {48, "the shell's medium icons"},
        {64, "a size without a measured cell (fell back to 75 x 75 before)"},
        {96, "the shell's large icons: the icon nearly as wide as the cell"},
        {128, "wider than the shell's cell"},
        {256, "far wider than the shell's cell"},
    };
    for (const IconSizeRow &row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + ": " + row.why);
        // Written before makeHub(), so the hub is laid out with this size from the start.
        dataConfig()->setValue(QStringLiteral("desk/icon-size"), row.size);
        DVDesktopWindow &h = makeHub();
        const std::shared_ptr<DeskItemManager> items = h.items();
        ASSERT_TRUE(items);
        const DeskGridItem *it = item(path);
        ASSERT_NE(it, nullptr);

        const QRect cell = it->cellRect;
        EXPECT_TRUE(cell.contains(it->iconRect)) << "icon outside its cell";
        // For 32, 48 and 96 the icon's width is left unchecked; for the others it must equal the
        // configured size exactly.
        if (row.size != 32 && row.size != 48 && row.size != 96) {
            EXPECT_EQ(it->iconRect.width(), row.size) << "the icon keeps its size";
        }
        // The long name fills two whole lines under the icon, inside the cell.
        const int line = QFontMetrics(iconTitleHFont(it->LabelFont())).height();
        EXPECT_EQ(it->labelRect.height(), 2 * line) << "cell " << cell.width() << "x" << cell.height();
        EXPECT_GT(it->labelRect.top(), it->iconRect.bottom());
        EXPECT_TRUE(cell.contains(it->labelRect)) << "label outside its cell";
        EXPECT_TRUE(cell.contains(it->hitRect)) << "the hover frame reaches the next cell";

        JSDeskNode doc;
        ASSERT_TRUE(items->dump(&doc));
        EXPECT_EQ(doc.viewType, row.size) << "the desk document records the size in use";

        // The picture covers the cell and its neighbours to the right and below: a 75 x 75 cell
        // gives a 150 x 150 image.
        QImage image(cell.size() * 2, QImage::Format_RGB32);
        image.fill(QColor(40, 60, 90));
        h.render(&image, QPoint(), QRegion(cell.adjusted(0, 0, cell.width(), cell.height())));
        dvtest::saveTestShot(image, QStringLiteral("hub-icon-size-%1").arg(row.size));

        delete hostWidget;
        hostWidget = nullptr;
        hub = nullptr;
    }
}

} // namespace
