#include "BoxListFixture.h"

#include "dovrel/boxes/list/BoxGridItem.h"
#include "dovrel/items/labels/LabelMeasure.h"
#include "support/QtWait.h"

#include <QCursor>
#include <gtest/gtest.h>

namespace {

class BoxLabelFitTest : public dvtest::TempEnvTest {};

struct FitCase {
    double scale;
    int viewType;
};

const QString kLongNames[] = {
    QStringLiteral("Quarterly financial report for the northern region 2026 final version.xlsx"),
    QStringLiteral("项目计划书最终版本第三次修订稿以及全部附件的详细说明文档.docx"),
    QStringLiteral("averyveryverylongsinglewordfilenamewithoutanyspacesinside.txt"),
};

bool isBackground(QRgb p)
{
    return qRed(p) < 8 && qGreen(p) < 8 && qBlue(p) < 8;
}

// Long names over a second row of icons with short names, in every icon view
// at two scales: each name keeps to the whole lines that fit in its own cell
// (its shadow included) and nothing of it shows in the row below, around the
// icons there. The names still show at least one line.
TEST_F(BoxLabelFitTest, LongNamesStayInTheirCellsAboveTheNextRow)
{
    QCursor::setPos(0, 0); // no hover fill on any row
    const FitCase cases[] = {{1.0, 32}, {1.0, 48}, {1.0, 96}, {1.5, 32}, {1.5, 48}, {1.5, 96}};
    for (const FitCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " view " << c.viewType);
        FakeBox box(c.scale);
        box.move(100, 100);
        auto *list = new DeskBoxList(&box, 0, c.viewType);
        const QSize cell = list->boxGridSize();
        ASSERT_GT(cell.height(), list->boxIconSize().height());
        box.resize(cell.width() * 3 + 8, cell.height() * 2 + 8);
        list->setGeometry(0, 0, box.width(), box.height());
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            const QString path = QString::fromStdString(env().path("desk/long" + std::to_string(i)));
            ASSERT_TRUE(list->addRecord(makeRecord(path, kLongNames[i], colours[i]), nullptr, -1));
        }
        for (int i = 0; i < 3; ++i) {
            const QString path = QString::fromStdString(env().path("desk/short" + std::to_string(i)));
            ASSERT_TRUE(list->addRecord(makeRecord(path, QStringLiteral("b%1").arg(i), colours[i]), nullptr, -1));
        }
        box.show();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return list->visualItemRect(list->item(5)).top() >= cell.height(); }));
        const QImage shot = box.grab().toImage();
        saveShot(&box, QStringLiteral("box-list-long-names-%1-%2").arg(c.scale).arg(c.viewType));

        const QPoint origin = list->viewport()->mapTo(&box, QPoint(0, 0));
        const int lineHeight = boxLabelLineHeight(list->font());
        ASSERT_GT(lineHeight, 0);
        for (int i = 0; i < 3; ++i) {
            const BoxGridItem *record = list->recordOf(list->item(i));
            ASSERT_NE(record, nullptr);
            const QRect cellBox = list->visualItemRect(list->item(i));
            EXPECT_EQ(cellBox.top(), 0);
            // Whole lines, at least one, fewer than the name needs, and the
            // shadow still inside the cell.
            const int full = measureLabelText(record->name, record->labelRect.width(), 4096, list->font(), true).height();
            EXPECT_GE(record->labelRect.height(), lineHeight) << i;
            EXPECT_LT(record->labelRect.height(), full) << i;
            EXPECT_EQ(record->labelRect.height() % lineHeight, 0) << i;
            EXPECT_LE(record->labelRect.bottom() + boxLabelShadowMargin(), cell.height() - 1) << i;
            EXPECT_LE(record->itemRect.bottom(), cell.height() - 1) << i;
            // The label's last line is painted.
            const QRect lastLine = QRect(record->labelRect.left(), record->labelRect.bottom() - lineHeight + 1,
                                         record->labelRect.width(), lineHeight)
                                       .translated(origin + cellBox.topLeft());
            int white = 0;
            for (int y = lastLine.top(); y <= lastLine.bottom(); ++y) {
                for (int x = lastLine.left(); x <= lastLine.right(); ++x) {
                    white += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
                }
            }
            EXPECT_GT(white, 5) << "last line of " << i;
        }
        for (int i = 3; i < 6; ++i) {
            const BoxGridItem *record = list->recordOf(list->item(i));
            ASSERT_NE(record, nullptr);
            const QRect cellBox = list->visualItemRect(list->item(i)).translated(origin);
            EXPECT_EQ(cellBox.top(), origin.y() + cell.height());
            // From the top of the cell down to the icon's bottom, all but the
            // icon itself must stay empty.
            const QRect icon = record->iconRect.translated(cellBox.topLeft());
            int stray = 0;
            QPoint first;
            for (int y = cellBox.top(); y <= icon.bottom(); ++y) {
                for (int x = cellBox.left(); x < cellBox.left() + cell.width(); ++x) {
                    if (!icon.contains(x, y) && !isBackground(shot.pixel(x, y))) {
                        first = stray++ == 0 ? QPoint(x, y) : first;
                    }
                }
            }
            EXPECT_EQ(stray, 0) << "painted pixels above or beside icon " << i << ", first at " << first.x() << ","
                                << first.y();
        }
    }
}

} // namespace
