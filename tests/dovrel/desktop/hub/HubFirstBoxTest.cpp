// Where the first box of a first start goes once the desktop has settled:
// made centred before the desktop's items came in, it takes no cell from
// them; it goes beside them, and they keep the order they came in.
#include "HubTestFixture.h"
#include "dovrel/core/base/TextUtil.h"

#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/items/grid/DeskGridInfo.h"
#include "support/QtTestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace {

// The box layer of the program as the grid sees it: a visible box covers
// the cells under it.
class CoveringBoxLayer : public RecordingBoxLayer {
public:
    bool isPointOnBox(const QRect &cell) override
    {
        return std::any_of(boxes.begin(), boxes.end(), [&](const QPointer<QWidget> &box) {
            return box && box->isVisible() && box->geometry().intersects(cell);
        });
    }
    static inline QList<QPointer<QWidget>> boxes;
};

class HubFirstBoxTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        CoveringBoxLayer::boxes.clear();
        setDeskBoxLayerFactory([](QWidget *) -> std::shared_ptr<IDeskBoxLayer> { return std::make_shared<CoveringBoxLayer>(); });
    }
};

} // namespace

// A first start on screens of 1024x768 and 1280x720 with 24 files on the
// desktop: the first box stands centred on the screen over the columns the
// items fill. Once the desktop has settled the box lies wholly on the screen
// beside the items, smaller where it must, and the items fill their columns
// from the top left in the order of their names, none pushed elsewhere.
TEST_F(HubFirstBoxTest, TheFirstBoxGoesBesideTheItemsAndTheyKeepTheirOrder)
{
    const QSize sizes[] = {{1024, 768}, {1280, 720}};
    for (const QSize &size : sizes) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        for (int i = 1; i <= 24; ++i) {
            file(QStringLiteral("file %1.txt").arg(i, 2, 10, QLatin1Char('0')));
        }
        const QRect screen(QPoint(0, 0), size);
        monitors.setMonitors({testMonitor(QStringLiteral("A"), screen, true)}, false);
        ScreenList::instance().refresh();
        DVDesktopWindow &h = makeHub();
        hostWidget->resize(size.width(), size.height() - 1);
        h.ApplyHostGeometry();
        hostWidget->show();
        h.show();
        // The first box, made centred before the items came in.
        auto *box = new QLabel(QStringLiteral("New grid 1"), &h);
        box->setProperty("testBoxId", QStringLiteral("first"));
        box->setStyleSheet(QStringLiteral("background: rgba(40, 60, 90, 200); color: white;"));
        box->setMinimumSize(640, 360);
        box->setGeometry(QRect(QPoint((size.width() - 800) / 2, (size.height() - 450) / 2), QSize(800, 450)));
        box->show();
        markDefaultPlace(box);
        CoveringBoxLayer::boxes = {box};
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.ItemRects().size() >= 24; }, 60000)) << h.ItemRects().size();
        // What the box layer does once the boxes' places are in.
        h.MoveItemsOffBoxes();
        h.RestoreWidgetsLayout();
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.firstPlacesSettled(); }, 60000));
        QTest::qWait(50);

        QDir().mkpath(dvtest::qShotsDir());
        hostWidget->grab().save(dvtest::qShotsDir() + QStringLiteral("/hub-first-box-%1.png").arg(name));
        const QRect placed = box->geometry();
        EXPECT_TRUE(screen.contains(placed)) << rectLogText(placed).toStdString();
        for (const QRect &item : h.ItemRects()) {
            EXPECT_FALSE(placed.intersects(item)) << "the box at " << rectLogText(placed).toStdString()
                                                  << " over the item at " << rectLogText(item).toStdString();
        }
        // Column after column from the top left, by name, without a gap.
        std::vector<const DeskGridItem *> shown;
        for (const DeskGridItem *item : h.items()->items) {
            ASSERT_TRUE(item->cell) << item->path.toStdString() << " waits for a cell";
            shown.push_back(item);
        }
        std::sort(shown.begin(), shown.end(), [](const DeskGridItem *a, const DeskGridItem *b) {
            return a->cell->column != b->cell->column ? a->cell->column < b->cell->column : a->cell->row < b->cell->row;
        });
        const int rows = shown.front()->cell->grid->rows;
        QStringList order;
        for (size_t i = 0; i < shown.size(); ++i) {
            order << QFileInfo(shown[i]->path).completeBaseName();
            EXPECT_EQ(shown[i]->cell->column * rows + shown[i]->cell->row, int(i))
                << shown[i]->path.toStdString() << " stands at column " << shown[i]->cell->column << " row "
                << shown[i]->cell->row;
        }
        QStringList sorted = order;
        sorted.sort();
        EXPECT_EQ(order, sorted);

        delete hostWidget;
        hostWidget = nullptr;
        hub = nullptr;
        QDir(desk).removeRecursively();
        QDir().mkpath(desk);
    }
}
