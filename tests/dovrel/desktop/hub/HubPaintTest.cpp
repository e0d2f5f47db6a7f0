// The hub's paint pass overlays and its reaction to screen changes.
#include "HubTestFixture.h"

#include "core/FakeScreens.h"
#include "TestShots.h"

#include <QElapsedTimer>
#include <QImage>

namespace {

// `colour` with `alpha` over `base`.
QColor over(QColor base, int r, int g, int b, int alpha)
{
    // Integer blend of one channel, with 127 added so that the division rounds to nearest. For 38
    // at alpha 127 over 255: (4826 + 32640 + 127) / 255 = 147.
    auto mix = [alpha](int c, int under) { return (c * alpha + under * (255 - alpha) + 127) / 255; };
    return QColor(mix(r, base.red()), mix(g, base.green()), mix(b, base.blue()));
}

// Two steps per channel are allowed, since the painter's own blending may round differently from
// over().
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

TEST_F(HubTest, OverlaysArePaintedOverTheItems)
{
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    // The three rectangles are set directly, without a drag, and lie apart from each other, so
    // each sample below meets one overlay at most.
    h.rubberBand = QRect(600, 300, 100, 80);
    h.ghostBoxRect = QRect(800, 300, 200, 120);
    h.dropCellRect = QRect(300, 500, 75, 75);
    QImage image(h.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    h.render(&image);
    dvtest::saveTestShot(image, "hub_overlays");
    const QColor base = image.pixelColor(1100, 700); // no item, no overlay there

    // x = 600 is the band's left edge, where the pen runs; the next sample, 50 pixels further in,
    // sees the brush alone.
    EXPECT_TRUE(near(image.pixelColor(600, 340), QColor(48, 152, 250))) << "rubber-band pen";
    EXPECT_TRUE(near(image.pixelColor(650, 340), over(base, 38, 120, 196, 127))) << "rubber-band brush";
    EXPECT_TRUE(near(image.pixelColor(900, 360), over(base, 48, 152, 250, 40))) << "ghost box fill";
    EXPECT_TRUE(near(image.pixelColor(337, 537), over(base, 48, 152, 250, 32))) << "drop cell fill";
    EXPECT_TRUE(near(image.pixelColor(1000, 100), base)) << "nothing elsewhere";

    h.rubberBand = QRect();
    image.fill(Qt::white);
    h.render(&image);
    EXPECT_TRUE(near(image.pixelColor(650, 340), base)) << "no band once it is null";
}

// How often the hovered item's translucent background went over one pixel of
// its hit rectangle: each paint lightens the grey a little more.
TEST_F(HubTest, HoveredItemIsPaintedOnTopUnlessTheSingleSelectionsLabelLiesThere)
{
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    const QString c = file("c.txt");
    DVDesktopWindow &h = makeHub();
    DeskGridItem *ia = item(a);
    DeskGridItem *ib = item(b);
    DeskGridItem *ic = item(c);
    ASSERT_TRUE(ia && ib && ic);
    // Near the left edge at half height. All shades are read at this one pixel, so they can be
    // compared with each other.
    const QPoint probe = ib->hitRect.topLeft() + QPoint(4, ib->hitRect.height() / 2);
    auto shade = [&] {
        QImage image(h.size(), QImage::Format_RGB32);
        h.render(&image);
        return image.pixelColor(probe).red();
    };
    const int plain = shade();
    // The item pointer and the state bit are set together here; the end of the test keeps the bit
    // and drops the pointer to tell their effects apart.
    h.items()->hoverItem = ib;
    ib->state |= DeskGridItem::kStateHover;
    const int twice = shade();
    EXPECT_GT(twice, plain);

    // The single selected item's full label reaches into the hovered one's
    // cell (not down to the probe): the hovered item is painted once only.
    ia->state |= DeskGridItem::kStateSelected;
    // Two by two pixels in the corner of b's cell are enough for an overlap, and they leave the
    // probe uncovered, so the shade there changes only with the number of passes.
    ia->fullHitRect = ia->hitRect.united(QRect(ib->cellRect.topLeft(), QSize(2, 2)));
    ASSERT_FALSE(ia->fullHitRect.contains(probe));
    const int once = shade();
    EXPECT_LT(once, twice);
    // Still lighter than plain: the ordinary pass paints the hover background, and just the extra
    // one on top is gone.
    EXPECT_GT(once, plain);

    // With two items selected the hovered one is painted on top again.
    ic->state |= DeskGridItem::kStateSelected;
    EXPECT_EQ(shade(), twice);

    // A hovered item that is also selected is not painted a third time.
    ia->state &= ~DeskGridItem::kStateSelected;
    ic->state &= ~DeskGridItem::kStateSelected;
    ib->state |= DeskGridItem::kStateSelected;
    const int selectedHovered = shade();
    ib->state &= ~DeskGridItem::kStateHover;
    h.items()->hoverItem = nullptr;
    // The bit is cleared and set again, so the null hoverItem is the one difference between the
    // two shades compared.
    ib->state |= DeskGridItem::kStateHover;
    EXPECT_EQ(selectedHovered, shade()) << "no extra pass whether or not it is the hover item";
}

TEST_F(HubTest, OriginShiftMovesChildWidgetsToKeepTheirScreenPlace)
{
    DVDesktopWindow &h = makeHub();
    auto *child = new QWidget(&h);
    child->move(100, 100);
    h.onScreensChanged();
    EXPECT_EQ(child->pos(), QPoint(100, 100)) << "no shift, no move";
    // The second screen lies to the left, so the desktop's left edge goes from 0 to -1920. The
    // child must move right by as much, 100 + 1920 = 2020, while y stays because both tops are 0.
    monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, 1280, 800), true),
                          testMonitor(QStringLiteral("L"), QRect(-1920, 0, 1920, 1080), false)},
                         false);
    ScreenList::instance().refresh();
    h.onScreensChanged();
    EXPECT_EQ(child->pos(), QPoint(2020, 100));
}

TEST_F(HubTest, UnnamedScreensAreRetriedTenTimesThenAccepted)
{
    startDiagnostics();
    // A short delay lets the ten retries run quickly. The logged text still speaks of 1.5 seconds,
    // as the check on the last warning shows.
    DVDesktopWindow::setScreenRetryDelayForTest(5);
    platform::MonitorInfo unnamed = testMonitor(QStringLiteral("A"), QRect(0, 0, 1280, 800), true);
    unnamed.deviceId.clear();
    monitors.setMonitors({unnamed}, false);
    // The unnamed screen has to be in the list before the hub is made, because making it already
    // counts the first try.
    ScreenList::instance().refresh();
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    EXPECT_EQ(DVDesktopWindow::screenRetryCount(), 1);
    EXPECT_TRUE(h.items()->items.isEmpty()) << "no layout before the screens are named";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.items()->items.isEmpty(); }, 60000));
    EXPECT_EQ(h.items()->items.size(), 2);
    // Accepting the screens sets the counter back to 0, so a later screen change starts with its
    // full number of tries.
    EXPECT_EQ(DVDesktopWindow::screenRetryCount(), 0);
    // One warning per try, ten in all, then a single closing one whose 15 seconds are 10 times
    // 1.5.
    const auto waits = screentest::diagTextsStartingWith(DiagCategory::App, "[WARN] onScreensChanged: 屏幕快照里有 1 块屏");
    ASSERT_EQ(waits.size(), 10u);
    EXPECT_NE(waits.back().find("(第 10 次，1.5 秒后重试)"), std::string::npos);
    EXPECT_EQ(screentest::diagTextsStartingWith(DiagCategory::App, "[WARN] onScreensChanged: 15 秒内").size(), 1u);
}

} // namespace
