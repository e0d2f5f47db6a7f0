/*
 * Checks the image viewer of the notes against a faked monitor, so that window sizes, positions
 * and zooms can be worked out in advance. The fixture installs the monitor source and refreshes
 * the shared ScreenList before a test builds its viewer, and undoes both afterwards. The tests
 * then resize the viewer or send it wheel, key and mouse events, and read back its zoom, pan and
 * picture rectangle. Two states matter throughout: a zoom that follows the window, and one set by
 * the user, which a resize leaves alone.
 */
#include "NotesTestEnv.h"
#include "TestShots.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/notes/DVNoteImageViewer.h"
#include "dovrel/notes/NoteImages.h"
#include "platform/gui/monitors/FakeMonitorSource.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class ViewerTest : public notestest::NotesEnvTest {
protected:
    void SetUp() override
    {
        NotesEnvTest::SetUp();
        platform::MonitorInfo m = platform::FakeMonitorSource::standardMonitor();
        m.workArea = QRect(0, 0, 1920, 1080);
        source.setMonitors({m}, false);
        // The source has to be in place before the refresh, or the list would still describe the
        // screens of the source before it.
        platform::MonitorSource::setInstance(&source);
        ScreenList::instance().refresh();
        QCursor::setPos(100, 100);
    }
    void TearDown() override
    {
        // Takes out the pointer to the fixture's own `source` before that member is destroyed.
        // ScreenList is shared and outlives the test, so it is refreshed to let go of the faked
        // screens.
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        NotesEnvTest::TearDown();
    }

    static QImage image(int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(90, 160, 90));
        return img;
    }

    static void wheel(DVNoteImageViewer &v, int delta, int times)
    {
        for (int i = 0; i < times; ++i) {
            const QPointF at(v.width() / 2.0, 20);
            // The angle delta counts eighths of a degree: 120 is one notch of a common wheel, -240
            // two notches back in one event.
            QWheelEvent e(at, v.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(&v, &e);
        }
    }

    platform::FakeMonitorSource source;
};

TEST_F(ViewerTest, LargeImageOpensScaledIntoTheScreenAndCentred)
{
    DVNoteImageViewer v(image(4000, 3000), 1.0);
    const int bar = v.barHeight();
    EXPECT_GT(bar, 10);
    // The window gets at most 80 % of the work area, 1920 * 0.8 = 1536 by 1080 * 0.8 = 864, and
    // the bar comes off the height. Height is the limit here: at 4:3 even 864 would need only 1152
    // of width.
    const QSize expected = QSize(4000, 3000).scaled(1536, 864 - bar, Qt::KeepAspectRatio);
    EXPECT_EQ(v.size(), QSize(expected.width(), expected.height() + bar));
    EXPECT_EQ(v.pos(), QPoint((1920 - v.width()) / 2, (1080 - v.height()) / 2));
    EXPECT_NEAR(v.zoom(), v.fitZoom, 1e-12);
    EXPECT_NEAR(v.fitZoom, double(expected.width()) / 4000, 1e-3);
    EXPECT_EQ(v.windowTitle(), QStringLiteral("查看原图"));
}

TEST_F(ViewerTest, ZoomStaysWithinItsLimitsAndZeroResets)
{
    DVNoteImageViewer v(image(400, 300), 1.0);
    v.show();
    EXPECT_DOUBLE_EQ(v.fitZoom, 1.0);
    wheel(v, 120, 40);
    EXPECT_DOUBLE_EQ(v.zoom(), DVNoteImageViewer::kMaxZoom);
    EXPECT_TRUE(v.userZoomed());
    wheel(v, -240, 60);
    EXPECT_DOUBLE_EQ(v.zoom(), DVNoteImageViewer::kMinZoom);

    // A user zoom survives a resize; after "0" the zoom follows the window again.
    wheel(v, 120, 1);
    const double kept = v.zoom();
    // The picture would fit this window at 200 / 400 = 0.5, so an unchanged zoom shows that the
    // resize did not refit it.
    v.resize(200, 150 + v.barHeight());
    EXPECT_DOUBLE_EQ(v.zoom(), kept);
    QTest::keyClick(&v, Qt::Key_0);
    EXPECT_FALSE(v.userZoomed());
    EXPECT_DOUBLE_EQ(v.zoom(), 0.5);
    v.resize(100, 75 + v.barHeight());
    EXPECT_DOUBLE_EQ(v.zoom(), 0.25);
    // One key step is a factor of 1.2: 0.25 * 1.2 = 0.3, and minus divides back to 0.25.
    QTest::keyClick(&v, Qt::Key_Plus);
    EXPECT_NEAR(v.zoom(), 0.3, 1e-12);
    QTest::keyClick(&v, Qt::Key_Minus);
    EXPECT_NEAR(v.zoom(), 0.25, 1e-12);
}

TEST_F(ViewerTest, SmallImageIsNeverEnlargedNorPanned)
{
    DVNoteImageViewer v(image(100, 80), 1.0);
    v.show();
    EXPECT_EQ(v.size(), QSize(100, 80 + v.barHeight()));
    EXPECT_DOUBLE_EQ(v.fitZoom, 1.0);
    // There is room for five times the width, yet the fit stops at 1.0. The picture lies whole
    // inside the window, so the drag below has nothing to move.
    v.resize(500, 400);
    EXPECT_DOUBLE_EQ(v.zoom(), 1.0);
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 120), v.mapToGlobal(QPoint(150, 120)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &move);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
    EXPECT_EQ(v.pan(), QPointF(0, 0));
    EXPECT_TRUE(notestest::saveTestShot(&v, QStringLiteral("note_image_viewer")));
}

TEST_F(ViewerTest, AnchoredZoomKeepsThePointUnderTheMouse)
{
    DVNoteImageViewer v(image(800, 600), 1.0);
    v.show();
    v.resize(400, 300 + v.barHeight());
    ASSERT_DOUBLE_EQ(v.zoom(), 0.5);
    const QPoint anchor(100, 80);
    const QRectF before = v.imageRect();
    // The anchor as a fraction of the picture, which no zoom changes. If the picture starts at x 0
    // and is 400 wide, the anchor is 0.25 across; at 800 wide the left edge must then go to -100.
    const QPointF imagePoint((anchor.x() - before.left()) / before.width(), (anchor.y() - before.top()) / before.height());
    v.zoomAt(1.0, anchor);
    const QRectF after = v.imageRect();
    EXPECT_NEAR(after.left() + imagePoint.x() * after.width(), anchor.x(), 1e-6);
    EXPECT_NEAR(after.top() + imagePoint.y() * after.height(), anchor.y(), 1e-6);
}

TEST_F(ViewerTest, DoubleClickTogglesBetweenOneToOneAndFit)
{
    DVNoteImageViewer v(image(800, 600), 1.0);
    v.show();
    v.resize(400, 300 + v.barHeight());
    ASSERT_DOUBLE_EQ(v.zoom(), 0.5);
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_DOUBLE_EQ(v.zoom(), 1.0);
    EXPECT_TRUE(v.userZoomed());
    // The second double-click returns to the fit and also clears the user mark and the pan, so
    // later resizes refit again.
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_DOUBLE_EQ(v.zoom(), 0.5);
    EXPECT_FALSE(v.userZoomed());
    EXPECT_EQ(v.pan(), QPointF(0, 0));
}

TEST_F(ViewerTest, MovingToAMonitorOfAnotherScaleChangesTheBarAtOnce)
{
    platform::MonitorInfo left = platform::FakeMonitorSource::standardMonitor();
    platform::MonitorInfo right = left;
    right.deviceName = QStringLiteral("R");
    right.deviceId = QStringLiteral("DISPLAY#R");
    right.primary = false;
    right.geometry = right.workArea = QRect(1920, 0, 1280, 720);
    right.dpiX = right.dpiY = 144;
    source.setMonitors({left, right}, false);
    ScreenList::instance().refresh();

    DVNoteImageViewer v(image(100, 80), 1.0);
    v.show();
    const int barAtOne = v.barHeight();
    // This is 380 pixels into the right monitor, whose 144 dpi give a scale of 144 / 96 = 1.5 in
    // place of the 1.0 passed in.
    v.move(2300, 200);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(v.scale(), 1.5);
    EXPECT_GT(v.barHeight(), barAtOne);
}

TEST_F(ViewerTest, OpeningNeedsAResolvableLoadableReference)
{
    EXPECT_FALSE(openNoteImageViewer(QStringLiteral("noteimg:../x.png"), 1.0, nullptr));
    EXPECT_FALSE(openNoteImageViewer(QStringLiteral("noteimg:missing.png"), 1.0, nullptr));
    const QString ref = saveNoteImage(image(120, 90));
    ASSERT_TRUE(openNoteImageViewer(ref, 1.5, nullptr));
    QPointer<DVNoteImageViewer> viewer;
    // Opening reports only success or failure, so the viewer is looked up among the top-level
    // widgets.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *v = qobject_cast<DVNoteImageViewer *>(w)) {
            viewer = v;
        }
    }
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    QTest::keyClick(viewer, Qt::Key_Escape);
    // Deferred deletions need this explicit call, as processEvents() does not carry them out; the
    // QPointer then turns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
}

} // namespace
