// What the hub's moving outlines leave on the screen: a box tab's ghost, the
// drop cell of an own drag and the rubber band are moved and ended with
// events, and the pixels the window system holds afterwards (the window's
// backing store, painted only where the hub asked to be repainted) must equal
// those held before any of it.
#include "HubTestFixture.h"
#include "TestShots.h"

#include <QApplication>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <functional>

namespace {

class HubOverlayTrailTest : public HubTest {
protected:
    DVDesktopWindow &shownHub()
    {
        file("a.txt");
        file("b.txt");
        DVDesktopWindow &h = makeHub();
        box = new QWidget(&h);
        box->setProperty("testBoxId", QStringLiteral("{box}"));
        box->setAutoFillBackground(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, QColor(90, 140, 90));
        box->setPalette(palette);
        box->setGeometry(900, 420, 220, 160);
        hostWidget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(hostWidget, 60000));
        return h;
    }

    // What the window system shows of the host window now: its backing store,
    // into which the toolkit paints only the regions asked for.
    QImage onScreen()
    {
        settle();
        QWindow *window = hostWidget->windowHandle();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Runs `interaction` on the shown hub and compares the screen afterwards
    // with the screen before; saves both and the difference as <name>_*.png.
    // A repaint of the whole desktop during the interaction (the items'
    // pictures arriving) would wipe what is left behind, so such a round is
    // not judged and the interaction runs again.
    void expectNoTrail(const QString &name, const std::function<void(DVDesktopWindow &)> &interaction)
    {
        DVDesktopWindow &h = shownHub();
        (void)QTest::qWaitFor(
            [&] {
                for (const DeskGridItem *item : h.items()->items) {
                    if (item->iconPixmap.isNull()) {
                        return false;
                    }
                }
                return true;
            },
            30000);
        // The outlines stay clear of the items, whose cells are left out.
        QRect items;
        for (const DeskGridItem *item : h.items()->items) {
            items |= item->PaintedBounds();
        }
        WholePaintSpy spy(h);
        spy_ = &spy;
        for (int round = 0; round < 20; ++round) {
            h.repaint();
            const QImage before = onScreen();
            ASSERT_FALSE(before.isNull()) << "the platform hands out the window's pixels";
            spy.whole = 0;
            interaction(h);
            ASSERT_TRUE(h.rubberBand.isNull() && h.ghostBoxRect.isNull() && h.dropCellRect.isNull())
                << name.toStdString();
            const QImage after = onScreen();
            if (spy.whole > 0) {
                continue;
            }
            ASSERT_EQ(after.size(), before.size());
            QImage diff(before.size(), QImage::Format_RGB32);
            diff.fill(Qt::black);
            int left = 0;
            QRect where;
            for (int y = 0; y < before.height(); ++y) {
                for (int x = 0; x < before.width(); ++x) {
                    if (!items.contains(x, y) && before.pixel(x, y) != after.pixel(x, y)) {
                        ++left;
                        where |= QRect(x, y, 1, 1);
                        diff.setPixel(x, y, qRgb(255, 0, 0));
                    }
                }
            }
            dvtest::saveTestShot(before, name + QStringLiteral("_before"));
            dvtest::saveTestShot(after, name + QStringLiteral("_after"));
            dvtest::saveTestShot(diff, name + QStringLiteral("_left_behind"));
            EXPECT_EQ(left, 0) << name.toStdString() << ": pixels left behind within " << where.x() << ","
                               << where.y() << " " << where.width() << "x" << where.height();
            // A full repaint shows the same: the outline is not merely hidden.
            h.repaint();
            const QImage repainted = onScreen();
            int stillDrawn = 0;
            for (int y = 0; y < before.height(); ++y) {
                for (int x = 0; x < before.width(); ++x) {
                    stillDrawn += !items.contains(x, y) && before.pixel(x, y) != repainted.pixel(x, y);
                }
            }
            EXPECT_EQ(stillDrawn, 0) << name.toStdString();
            return;
        }
        FAIL() << name.toStdString() << ": the desktop kept repainting itself whole";
    }

    // What came before in the interaction may repaint the whole desktop (a
    // press does); from here on it may not.
    void judgeFromHere() { spy_->whole = 0; }

    // Counts the paints of the whole desktop.
    class WholePaintSpy : public QObject {
    public:
        explicit WholePaintSpy(QWidget &widget) : widget_(widget) { widget_.installEventFilter(this); }
        ~WholePaintSpy() override { widget_.removeEventFilter(this); }
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint &&
                static_cast<QPaintEvent *>(e)->region().boundingRect().contains(widget_.rect())) {
                ++whole;
            }
            return false;
        }
        int whole = 0;

    private:
        QWidget &widget_;
    };

    static QMimeData *boxTab()
    {
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("application/x-dovrel-box-tab"),
                      QByteArrayLiteral(R"({"box":"{other}","h":200,"index":0,"w":300})"));
        mime->setProperty("drag-from", 300);
        return mime;
    }

    QMimeData *ownItems()
    {
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(desk + QStringLiteral("/a.txt"))});
        mime->setProperty("drag-from", 100);
        return mime;
    }

    static void dragOver(DVDesktopWindow &h, QMimeData *mime, const QPoint &from, const QPoint &step, int steps)
    {
        const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(from, all, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&h, &enter);
        for (int i = 0; i <= steps; ++i) {
            QDragMoveEvent move(from + step * i, all, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&h, &move);
            settle(); // each place is painted, as while a hand moves the pointer
        }
    }

    static void bandTo(DVDesktopWindow &h, const QPoint &to)
    {
        QMouseEvent move(QEvent::MouseMove, to, h.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&h, &move);
        settle();
    }

    QWidget *box = nullptr;
    WholePaintSpy *spy_ = nullptr;
};

TEST_F(HubOverlayTrailTest, BoxTabGhostLeavesNothingAfterTheDrop)
{
    expectNoTrail(QStringLiteral("trail_ghost_dropped"), [this](DVDesktopWindow &h) {
        std::unique_ptr<QMimeData> mime(boxTab());
        dragOver(h, mime.get(), QPoint(520, 180), QPoint(13, 7), 6);
        dvtest::saveTestShot(onScreen(), QStringLiteral("trail_ghost_during"));
        const QPoint at = QPoint(520, 180) + QPoint(13, 7) * 6;
        QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&h, &drop);
    });
}

TEST_F(HubOverlayTrailTest, BoxTabGhostLeavesNothingWhenTheDragLeaves)
{
    expectNoTrail(QStringLiteral("trail_ghost_left"), [](DVDesktopWindow &h) {
        std::unique_ptr<QMimeData> mime(boxTab());
        dragOver(h, mime.get(), QPoint(700, 300), QPoint(-9, -11), 5);
        QDragLeaveEvent leave;
        QApplication::sendEvent(&h, &leave);
    });
}

TEST_F(HubOverlayTrailTest, DropCellHintLeavesNothingWhenTheDragIsCancelled)
{
    expectNoTrail(QStringLiteral("trail_drop_cell"), [this](DVDesktopWindow &h) {
        std::unique_ptr<QMimeData> mime(ownItems());
        // Leftwards and up across empty cells (the hint's right and bottom
        // lines fall in the cell it came from), then the drag is cancelled
        // (Esc): it leaves.
        const QSize cell = h.items()->CellAt(QPoint(900, 300))->rect.size();
        dragOver(h, mime.get(), QPoint(900, 300), QPoint(-cell.width(), 0), 2);
        dragOver(h, mime.get(), QPoint(900, 300) - QPoint(2 * cell.width(), 0), QPoint(0, -cell.height()), 1);
        ASSERT_FALSE(h.dropCellRect.isNull());
        dvtest::saveTestShot(onScreen(), QStringLiteral("trail_drop_cell_during"));
        QDragLeaveEvent leave;
        QApplication::sendEvent(&h, &leave);
    });
}

TEST_F(HubOverlayTrailTest, RubberBandReleasedOverABoxLeavesNothing)
{
    expectNoTrail(QStringLiteral("trail_band_over_box"), [this](DVDesktopWindow &h) {
        const QPoint from(560, 260);
        QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, from);
        settle();
        judgeFromHere();
        for (const QPoint &to : {QPoint(700, 330), QPoint(640, 300), QPoint(820, 390)}) {
            bandTo(h, to);
        }
        const QPoint overBox = box->geometry().center();
        bandTo(h, overBox);
        ASSERT_FALSE(h.rubberBand.isNull());
        QTest::mouseRelease(&h, Qt::LeftButton, Qt::NoModifier, overBox);
    });
}

} // namespace
