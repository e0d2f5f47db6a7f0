#include "dovrel/core/screens/WindowSnap.h"

#include "FakeScreens.h"

#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using screentest::primary96;
using screentest::right144;

namespace {

// A shown desktop layer (1000 x 800) for floating children; the snap lists start empty.
class WindowSnapTest : public screentest::FakeScreensTest {
protected:
    void SetUp() override
    {
        FakeScreensTest::SetUp();
        snapWindows().clear();
        snapScreenAreas().clear();
        layer.setWindowFlags(Qt::FramelessWindowHint);
        layer.setGeometry(0, 0, 1000, 800);
        layer.show();
    }
    void TearDown() override
    {
        snapWindows().clear();
        snapScreenAreas().clear();
        FakeScreensTest::TearDown();
    }
    QWidget *floating(const QRect &geo, bool registered = true)
    {
        auto *w = new QWidget(&layer);
        w->setGeometry(geo);
        w->show();
        if (registered) {
            registerSnapWindow(w);
        }
        return w;
    }

    QWidget layer;
};

TEST_F(WindowSnapTest, NothingToSnapToReturnsTheInput)
{
    QWidget alone;
    const QRect r(3, 7, 100, 50);
    EXPECT_EQ(snapMovedRect(&alone, r), r);
    EXPECT_EQ(snapResizedRect(&alone, r, SnapLeft | SnapTop), r);
    EXPECT_EQ(snapMovedRect(nullptr, r), r);
    EXPECT_EQ(snapResizedRect(floating(QRect(500, 500, 10, 10)), r, 0), r);
}

TEST_F(WindowSnapTest, SnapsWithinFifteenPixelsNotSixteen)
{
    floating(QRect(300, 300, 200, 100)); // lines x 300, 500; y 300, 400
    QWidget *self = floating(QRect(0, 0, 10, 10));
    const struct {
        QRect in;
        int edges; // 0: a move
        QRect out;
    } table[] = {
        {QRect(515, 200, 100, 50), 0, QRect(500, 200, 100, 50)}, // left 15 from 500
        {QRect(516, 200, 100, 50), 0, QRect(516, 200, 100, 50)}, // 16: no snap
        {QRect(185, 200, 100, 50), 0, QRect(200, 200, 100, 50)}, // right line 285 -> 300
        {QRect(184, 200, 100, 50), 0, QRect(184, 200, 100, 50)},
        {QRect(600, 415, 100, 50), 0, QRect(600, 400, 100, 50)}, // top 15 from 400
        {QRect(600, 416, 100, 50), 0, QRect(600, 416, 100, 50)},
        {QRect(600, 235, 100, 50), 0, QRect(600, 250, 100, 50)}, // bottom line 285 -> 300
        {QRect(515, 200, 100, 50), SnapLeft, QRect(500, 200, 115, 50)},
        {QRect(516, 200, 100, 50), SnapLeft, QRect(516, 200, 100, 50)},
        {QRect(100, 200, 185, 50), SnapRight, QRect(100, 200, 200, 50)},
        {QRect(100, 200, 184, 50), SnapRight, QRect(100, 200, 184, 50)},
        {QRect(600, 200, 100, 85), SnapBottom, QRect(600, 200, 100, 100)},
        {QRect(600, 200, 100, 84), SnapBottom | SnapRight, QRect(600, 200, 100, 84)},
        // The bottom is measured from the top as it now stands: 400 -> 400 is no height.
        {QRect(600, 385, 100, 30), SnapTop | SnapBottom, QRect(600, 400, 100, 15)},
        // A left edge that would come within 1 px of the right edge stays.
        {QRect(290, 600, 11, 50), SnapLeft, QRect(290, 600, 11, 50)},
        {QRect(290, 600, 12, 50), SnapLeft, QRect(300, 600, 2, 50)},
        // The parent's edges: 0 and its width / height.
        {QRect(10, 600, 100, 50), 0, QRect(0, 600, 100, 50)},
        {QRect(885, 740, 100, 50), 0, QRect(900, 750, 100, 50)},
        {QRect(885, 740, 100, 50), SnapRight | SnapBottom, QRect(885, 740, 115, 60)},
    };
    for (const auto &row : table) {
        const QRect out = row.edges ? snapResizedRect(self, row.in, row.edges) : snapMovedRect(self, row.in);
        EXPECT_EQ(out, row.out) << row.in.x() << "," << row.in.y() << " edges " << row.edges;
    }
}

TEST_F(WindowSnapTest, CandidateOrderAndEdgePreference)
{
    QWidget *self = floating(QRect(0, 0, 10, 10));
    floating(QRect(100, 600, 200, 100)); // x lines 100, 300
    snapScreenAreas() = {QRect(320, 0, 280, 500)}; // x lines 320, 600
    // Left edge at 310: 300 (a window) and 320 (a screen area) are both 10 away; windows come first.
    EXPECT_EQ(snapMovedRect(self, QRect(310, 10, 50, 50)).left(), 300);
    EXPECT_EQ(snapResizedRect(self, QRect(310, 10, 50, 50), SnapLeft).left(), 300);
    // Right 3 px from 600, left 3 px from 300: the left edge wins the tie.
    EXPECT_EQ(snapMovedRect(self, QRect(303, 10, 294, 50)).left(), 300);
    // Right edge exactly on 600, left 7 px from 300: the left edge still snaps.
    EXPECT_EQ(snapMovedRect(self, QRect(293, 10, 307, 50)).left(), 300);
    // Right 2 px from 600, left 3 px from 300: the nearer right edge wins.
    EXPECT_EQ(snapMovedRect(self, QRect(303, 10, 295, 50)).left(), 305);
}

TEST_F(WindowSnapTest, HiddenSelfAndDestroyedWindowsAttractNothing)
{
    QWidget *self = floating(QRect(800, 100, 50, 50));
    QWidget *hidden = floating(QRect(600, 100, 50, 50));
    hidden->hide();
    QWidget *gone = floating(QRect(400, 100, 50, 50));
    QWidget *unregistered = floating(QRect(200, 100, 50, 50), false);
    registerSnapWindow(self); // already held: no second entry
    registerSnapWindow(nullptr);
    ASSERT_EQ(snapWindows().size(), 3);

    EXPECT_EQ(snapMovedRect(self, QRect(805, 300, 20, 20)).left(), 805);   // its own lines
    EXPECT_EQ(snapMovedRect(self, QRect(605, 300, 20, 20)).left(), 605);   // hidden
    EXPECT_EQ(snapMovedRect(self, QRect(205, 300, 20, 20)).left(), 205);   // not registered
    EXPECT_EQ(snapMovedRect(self, QRect(405, 300, 20, 20)).left(), 400);
    delete gone; // without unregistering
    EXPECT_EQ(snapMovedRect(self, QRect(405, 300, 20, 20)).left(), 405);
    EXPECT_EQ(snapWindows().size(), 3);

    unregisterSnapWindow(hidden); // prunes the destroyed entry too
    ASSERT_EQ(snapWindows().size(), 1);
    EXPECT_EQ(snapWindows().front().data(), self);
    (void)unregistered;
}

TEST_F(WindowSnapTest, CenterDialogOnCursorScreen)
{
    setScreens({primary96(), right144()});
    QDialog dialog;
    dialog.resize(300, 200);
    QCursor::setPos(100, 100);
    centerDialogOnCursorScreen(&dialog);
    EXPECT_EQ(dialog.geometry(), QRect(810, 420, 300, 200));
    EXPECT_FALSE(dialog.isVisible());

    QCursor::setPos(2000, 100);
    if (QCursor::pos() == QPoint(2000, 100)) { // the platform lets us place the cursor
        centerDialogOnCursorScreen(&dialog);
        EXPECT_EQ(dialog.geometry(), QRect(2410, 260, 300, 200));
    }
    centerDialogOnCursorScreen(nullptr);
}

// A message box lays itself out only while it is shown: it is centred by
// that size, before its window appears, and only once.
TEST_F(WindowSnapTest, AMessageBoxIsCentredByTheSizeItShowsWith)
{
    setScreens({primary96()});
    QCursor::setPos(100, 100);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("打开失败"),
                    QStringLiteral("无法打开「song.mp3」。\n\n没有可以打开这类文件（.mp3）的应用。可以用“打开方式...”选一个应用。"),
                    QMessageBox::Ok);
    centerDialogOnCursorScreen(&box);
    centerDialogOnCursorScreen(&box); // twice before it shows: still one centring
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 60000));
    const QRect g = box.frameGeometry();
    EXPECT_GT(g.width(), 200);
    EXPECT_LE(std::abs((g.left() + g.right()) - 1919), 2) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    EXPECT_LE(std::abs((g.top() + g.bottom()) - 1039), 2) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    box.hide();
    box.move(5, 5);
    box.show(); // a later show keeps the place it has
    EXPECT_EQ(box.frameGeometry().topLeft(), QPoint(5, 5));
}

} // namespace
