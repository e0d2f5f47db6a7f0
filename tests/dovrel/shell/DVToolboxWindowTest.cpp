// The floating toolbox inside a stand-in hub window, offscreen.
#include "dovrel/core/screens/WindowGestures.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "ShellTestEnv.h"

#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/boxes/TextInk.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/shell/DVToolboxWindow.h"
#include "dovrel/shell/ToolsBoxList.h"
#include "platform/gui/monitors/FakeMonitorSource.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The hub: a large widget painting a wallpaper-like gradient.
class ToolboxTestHub : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x1b, 0x27, 0x35));
        g.setColorAt(1, QColor(0x3a, 0x6d, 0x8c));
        p.fillRect(rect(), g);
    }
};

// Each test builds its toolbox on a fresh 1280 x 800 hub and talks to it through two kinds of
// shared state: the settings store, where places and flags are written and read back, and the
// screen list, which useMonitor can point at a fake monitor. Both outlive a single test, so SetUp
// and TearDown have to put them back.
class DVToolboxWindowTest : public shelltest::ShellEnvTest {
protected:
    void SetUp() override
    {
        ShellEnvTest::SetUp();
        // The settings store lives for the whole test program: start each test clean.
        for (const char *key : {"DVToolboxWindow", "toolbox", "box/border-width"}) {
            // The first two names are the prefixes of the keys the tests read later, such as
            // DVToolboxWindow/geometry and toolbox/visible. The border width is cleared because
            // ResizeBandFollowsTheBorderWidth leaves its last value behind.
            dataConfig()->remove(QLatin1String(key));
        }
        hub = std::make_unique<ToolboxTestHub>();
        hub->resize(1280, 800);
        hub->show();
        // The user's drags and resizes are what the toolbox wants from then on.
        installWindowGestureWatch();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the gesture watch goes first, then the hub with
        // its child widgets, while the monitor source they were placed on still exists.
        uninstallWindowGestureWatch();
        hub.reset();
        if (monitors) {
            // The source was registered as a raw pointer, so it is unregistered and the list
            // refreshed before the object is freed. Freeing it first would leave a dangling
            // pointer for refresh to follow.
            platform::MonitorSource::setInstance(nullptr);
            ScreenList::instance().refresh();
            monitors.reset();
        }
        ShellEnvTest::TearDown();
    }
    // One primary monitor of `geometry` with `work` as its work area, for the rest of the test.
    void useMonitor(const QRect &geometry, const QRect &work)
    {
        // Call this before building a toolbox, because the starting place is worked out from the
        // screens known at that time. The geometry and work area may differ, as with a taskbar 40
        // pixels high: 800 against 760.
        platform::MonitorInfo monitor = platform::FakeMonitorSource::standardMonitor();
        monitor.geometry = geometry;
        monitor.workArea = work;
        monitor.dpiX = monitor.dpiY = 96;
        monitor.primary = true;
        monitors = std::make_unique<platform::FakeMonitorSource>();
        monitors->setMonitors({monitor}, false);
        platform::MonitorSource::setInstance(monitors.get());
        // Registering the source is not enough for the tests, which read the screens from
        // ScreenList; the refresh makes it take up the new monitor.
        ScreenList::instance().refresh();
    }
    static void send(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
    {
        // `buttons` is the state after the event, so a release passes NoButton. The global point
        // is worked out from where the target stands now: once a move has shifted the window, the
        // same local point names another place on the screen.
        QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        // sendEvent runs the handlers before it returns, so a test can check the window straight
        // after the call.
        QApplication::sendEvent(target, &event);
    }
    // Reads what the toolbox stored, not where it stands now. With nothing stored the result is a
    // null rectangle.
    static QRect savedRect() { return dataConfig()->value(QStringLiteral("DVToolboxWindow/geometry")).toRect(); }

    std::unique_ptr<ToolboxTestHub> hub;
    // Null unless the test called useMonitor, which is how TearDown knows whether there is a
    // source to unregister.
    std::unique_ptr<platform::FakeMonitorSource> monitors;
};

TEST_F(DVToolboxWindowTest, SmallSavedRectangleFallsBackToTheCentreOfThePrimaryScreen)
{
    // The width makes this one too small: 500 is taller than the default height of 420, while the
    // 320 x 240 of the next test is restored unchanged.
    dataConfig()->setValue(QStringLiteral("DVToolboxWindow/geometry"), QRect(10, 10, 300, 500));
    DVToolboxWindow box(hub.get(), 1.0);
    // True although the saved rectangle is about to be replaced, so the flag does not tell that
    // the saved place was used.
    EXPECT_TRUE(box.geometryRestored);
    QRect work;
    for (const ScreenInfo &s : ScreenList::instance().screens()) {
        if (s.primary) {
            work = s.relWorkRect;
        }
    }
    // 260 and 210 are half of the default 520 x 420. QRect::right() is left + width - 1, so a 1280
    // x 800 area at the origin would give 1279 / 2 - 260 = 379 and 799 / 2 - 210 = 189.
    const QRect expected((work.left() + work.right()) / 2 - 260, (work.top() + work.bottom()) / 2 - 210, 520, 420);
    // The centred rectangle may reach outside the hub on some screens, so the expectation passes
    // through the same clamp. The size is checked on its own below, since a clamp that shrank the
    // window would change both sides here alike.
    EXPECT_EQ(box.geometry(), box.clampToParent(expected));
    EXPECT_EQ(box.size(), QSize(520, 420));
}

// On a 1024 x 768 screen the desktop layer is 767 lines high; a toolbox the
// fitting after the screen change left on the screen's last line stays there
// when it is restored or let go, and one past it comes back onto the screen.
TEST_F(DVToolboxWindowTest, AToolboxOnTheScreensLastLineStaysThere)
{
    useMonitor(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768));
    hub->resize(1024, 767);
    // 704 + 320 = 1024 is flush with the right side, and 528 + 240 = 768 ends one pixel below the
    // 767-pixel hub.
    dataConfig()->setValue(QStringLiteral("DVToolboxWindow/geometry"), QRect(704, 528, 320, 240));
    DVToolboxWindow box(hub.get(), 1.0);
    EXPECT_EQ(box.geometry(), QRect(704, 528, 320, 240));
    // 530 + 240 = 770 is two past the screen, so the box moves up to 528. Clamping to the hub's
    // height would give 527 and make the toolbox creep up by a pixel.
    EXPECT_EQ(box.clampToParent(QRect(704, 530, 320, 240)), QRect(704, 528, 320, 240));
    // 710 + 320 = 1030 is six too far right, which gives x = 704; y already fits and must stay at
    // 100.
    EXPECT_EQ(box.clampToParent(QRect(710, 100, 320, 240)), QRect(704, 100, 320, 240));
}

TEST_F(DVToolboxWindowTest, CollapsedStateAndExpandedHeightSurviveARestart)
{
    useMonitor(QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)); // room for all of it below its title
    dataConfig()->setValue(QStringLiteral("DVToolboxWindow/geometry"), QRect(100, 80, 400, 600));
    {
        DVToolboxWindow box(hub.get(), 1.0);
        box.show();
        ASSERT_EQ(box.size(), QSize(400, 600));
        box.collapseButton()->click();
        EXPECT_TRUE(box.isCollapsed());
        // The title's 30 pixels plus the border above and below: a border of 3 would give 36.
        EXPECT_EQ(box.height(), 30 + 2 * dataConfig()->GetBoxBorderWidth());
        EXPECT_FALSE(box.list()->isVisible());
        // The stored height remains the expanded one. Saving the collapsed height here would lose
        // the 600 that the second window needs.
        EXPECT_EQ(savedRect().height(), 600);
        EXPECT_TRUE(dataConfig()->value(QStringLiteral("DVToolboxWindow/collapsed")).toBool());
        // Collapsed, only the sides resize.
        EXPECT_EQ(box.edgesAtPoint(QPoint(200, 0)), 0);
        EXPECT_EQ(box.edgesAtPoint(QPoint(1, 0)), 1);
        EXPECT_EQ(box.edgesAtPoint(QPoint(398, box.height() - 1)), 2);
        shelltest::saveShellShot(hub.get(), QStringLiteral("toolbox_collapsed"));
    }
    // The first window is gone by now, so the collapsed state and the height can reach this one
    // only through the settings.
    DVToolboxWindow again(hub.get(), 1.0);
    again.show();
    EXPECT_TRUE(again.isCollapsed());
    again.setCollapsed(false);
    EXPECT_EQ(again.height(), 600);
    EXPECT_TRUE(again.list()->isVisible());
}

TEST_F(DVToolboxWindowTest, ResizeBandFollowsTheBorderWidth)
{
    // Pairs of border width and expected band. The band is the larger of the border and 5, so it
    // can still be grabbed with a thin border or none.
    for (const auto &c : {std::make_pair(3, 5), std::make_pair(8, 8), std::make_pair(0, 5)}) {
        dataConfig()->setValue(QStringLiteral("box/border-width"), c.first);
        DVToolboxWindow box(hub.get(), 1.0);
        EXPECT_EQ(box.edgeMargin(), c.second) << c.first;
        // The band includes the pixel at distance c.second, so this point is in both the left and
        // the top band: 1 + 4 = 5. The next two points lie one pixel further in; with a band of 5,
        // x = 6 is past the left side, leaving the bottom (8) or nothing (0).
        EXPECT_EQ(box.edgesAtPoint(QPoint(c.second, c.second)), 5);
        EXPECT_EQ(box.edgesAtPoint(QPoint(c.second + 1, box.height() - 1 - c.second)), 8);
        EXPECT_EQ(box.edgesAtPoint(QPoint(c.second + 1, c.second + 1)), 0);
    }
}

TEST_F(DVToolboxWindowTest, DragIsClampedOnReleaseAndLeftResizeStopsAtTheMinimum)
{
    dataConfig()->setValue(QStringLiteral("DVToolboxWindow/geometry"), QRect(100, 80, 400, 300));
    DVToolboxWindow box(hub.get(), 1.0);
    box.show();
    const QPoint grip(60, 15); // on the title bar, away from the edges
    send(&box, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    // The move would take the window from (100, 80) to (-300, -220), well outside the hub. The
    // release has to bring it back to the corner.
    send(&box, QEvent::MouseMove, grip + QPoint(-400, -300), Qt::LeftButton);
    send(&box, QEvent::MouseButtonRelease, grip + QPoint(-400, -300), Qt::NoButton);
    EXPECT_EQ(box.pos(), QPoint(0, 0));
    // The stored rectangle is in virtual desktop coordinates: the hub's (0, 0) is saved as the
    // virtual origin, which need not be zero when a monitor lies left of or above the primary one.
    EXPECT_EQ(savedRect(), QRect(ScreenList::instance().virtualOrigin(), QSize(400, 300)));

    box.setGeometry(200, 100, 400, 300);
    const int right = box.geometry().right();
    // x = 1 is in the left band and y = 150 is far from top and bottom, so this press starts a
    // resize of the left side alone.
    send(&box, QEvent::MouseButtonPress, QPoint(1, 150), Qt::LeftButton);
    // Following the pointer by 299 pixels would leave a width of 101. The left side has to stop at
    // the minimum width, and the right side must stay at 200 + 400 - 1 = 599 instead of being
    // pushed along.
    send(&box, QEvent::MouseMove, QPoint(300, 150), Qt::LeftButton);
    send(&box, QEvent::MouseButtonRelease, QPoint(300, 150), Qt::NoButton);
    EXPECT_EQ(box.width(), box.minimumWidth());
    EXPECT_EQ(box.geometry().right(), right);
}

TEST_F(DVToolboxWindowTest, TitleBarHasNoMenuAndHidingOrClosingRecordsInvisible)
{
    DVToolboxWindow *box = showToolbox(hub.get());
    ASSERT_NE(box, nullptr);
    // A second call returns the existing window; a new one would leave two toolboxes on the hub.
    EXPECT_EQ(showToolbox(hub.get()), box);
    EXPECT_TRUE(dataConfig()->value(QStringLiteral("toolbox/created")).toBool());
    EXPECT_TRUE(dataConfig()->value(QStringLiteral("toolbox/visible")).toBool());
    shelltest::saveShellShot(hub.get(), QStringLiteral("toolbox_over_wallpaper"));

    QContextMenuEvent onTitle(QContextMenuEvent::Mouse, QPoint(40, 10));
    // Qt creates events as accepted. Clearing the flag first means that an accepted event
    // afterwards shows the toolbox took it, which is what stops a menu from opening further up.
    onTitle.ignore();
    QApplication::sendEvent(box, &onTitle);
    EXPECT_TRUE(onTitle.isAccepted());
    QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(40, box->height() - 3));
    // Three pixels above the bottom is outside the title bar, and there the event must be left for
    // others to handle.
    below.ignore();
    QApplication::sendEvent(box, &below);
    EXPECT_FALSE(below.isAccepted());

    box->hideButton()->click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(dataConfig()->value(QStringLiteral("toolbox/visible")).toBool());
    showToolbox(hub.get());
    // close() returns false when the close event is refused. The window is hidden but not closed,
    // so `box` can still be used in the checks that follow.
    EXPECT_FALSE(box->close());
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(dataConfig()->value(QStringLiteral("toolbox/visible")).toBool());
}

} // namespace

#include "dovrel/core/desktop/DesktopLayer.h"
#include "support/StubDesktopWindow.h"
#include "dovrel/core/theme/ThemeManager.h"

namespace {

// A host window whose wallpaper is one colour; counts the requests.
class ToolboxTestHost : public IHostWindow {
public:
    // The widget is borrowed: the fixture's hub outlives this object, which is local to a test.
    explicit ToolboxTestHost(QWidget *w)
        : widget_(w)
    {
    }
    QWidget *widget() override { return widget_; }
    IDesktopWindow *desktopWindow() override { return nullptr; }
    void RequestReattach() override {}
    QPixmap WallpaperPixmapForRect(const QRect &rect) override
    {
        // Counting here lets a test tell a reused picture from one that was asked for again.
        ++requests;
        QPixmap pm(rect.size());
        pm.fill(QColor(20, 160, 90));
        return pm;
    }
    // The toolbox compares this number with the one its picture was made for; a test raises
    // `generation` to act out a changed wallpaper.
    quint64 wallpaperGeneration() const override { return generation; }
    int requests = 0;
    quint64 generation = 1;

private:
    QWidget *widget_;
};

// A desktop with a box in the middle of the primary screen and a column of
// items at its left edge, as the hub reports them.
class CrowdedDesktop : public IHostWindow, public IDesktopWindow {
public:
    explicit CrowdedDesktop(QWidget *hub) : hub_(hub) {}
    QWidget *widget() override { return hub_; }
    IDesktopWindow *desktopWindow() override { return this; }
    void RequestReattach() override {}
    IBoxManager *boxManager() override { return nullptr; }
    INoteManager *noteManager() override { return nullptr; }
    ITodoManager *todoManager() override { return nullptr; }
    void OpenSettingsPage(int) override {}
    void ShowCleanWindow() override {}
    void resetLayout() override {}
    void DumpDesktopItemsDiag(const QString &) override {}
    void SaveDesktopLayout(bool, bool) override {}
    void SaveWidgetsLayout(bool) override {}
    void ShowUpdateDoneToast() override {}
    QVector<QRect> TakenRects(const QWidget *except) const override
    {
        // `except` lets a window ask for the taken places without its own rectangle among them.
        return dvtest::takenOnHub(hub_, items, except);
    }
    QVector<QRect> items;

private:
    QWidget *hub_;
};

void writeToolboxTheme(const QString &name, bool blur)
{
    const QString file = dataRoot() + QStringLiteral("/themes/") + name + QStringLiteral("/theme.json");
    // The name goes into the JSON without escaping, so it must hold no quotes or backslashes. It
    // is also the theme's folder name, and the tests pass the same name to switchTheme.
    const std::string text = std::string(R"({"version":4,"name":")") + name.toStdString() +
                             R"(","box":{"blur":{"enabled":)" + (blur ? "true" : "false") + R"(,"downscale":2}}})";
    dvtest::writeFile(file.toStdString(), text);
}

TEST_F(DVToolboxWindowTest, BlurredWallpaperIsRebuiltOnlyForANewPlaceOrWallpaper)
{
    writeToolboxTheme(QStringLiteral("toolboxblur"), true);
    writeToolboxTheme(QStringLiteral("toolboxplain"), false);
    ASSERT_TRUE(ThemeManager::instance().switchTheme(QStringLiteral("toolboxblur")));
    ToolboxTestHost host(hub.get());
    IHostWindow *previous = hostWindow();
    // The host is a local object, so the earlier one is put back at the end, after the inner block
    // has destroyed the toolbox that uses this one.
    setHostWindow(&host);
    {
        DVToolboxWindow box(hub.get(), 1.0);
        box.show();
        const QPixmap first = box.wallpaperLayer();
        EXPECT_FALSE(first.isNull());
        // Showing the window may already have asked for the wallpaper, so the first count is only
        // required to be at least 1; the later checks are relative to it.
        const int afterFirst = host.requests;
        EXPECT_GE(afterFirst, 1);
        // Same place and same generation: the layer must come from what is kept, with no new
        // request.
        box.wallpaperLayer();
        EXPECT_EQ(host.requests, afterFirst);
        box.move(box.pos() + QPoint(10, 0));
        box.wallpaperLayer();
        // Exactly one more request: fewer would show the wallpaper of the old place, more would
        // blur it again for nothing.
        EXPECT_EQ(host.requests, afterFirst + 1);
        host.generation = 2;
        box.wallpaperLayer();
        EXPECT_EQ(host.requests, afterFirst + 2);
        shelltest::saveShellShot(hub.get(), QStringLiteral("toolbox_blurred_wallpaper"));

        ASSERT_TRUE(ThemeManager::instance().switchTheme(QStringLiteral("toolboxplain")));
        // With blur off in the theme there is no layer at all, even though a picture was kept a
        // moment ago.
        EXPECT_TRUE(box.wallpaperLayer().isNull());
    }
    setHostWindow(previous);
}

TEST_F(DVToolboxWindowTest, FirstPlaceLeavesBoxesAndItemsUncovered)
{
    // A 1280 x 800 monitor (the offscreen screen is smaller than a desktop).
    useMonitor(QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 760));
    QRect work;
    for (const ScreenInfo &s : ScreenList::instance().screens()) {
        if (s.primary) {
            work = s.relWorkRect;
        }
    }
    // Without this much room there might be no free place to find, and the checks below would fail
    // for the wrong reason.
    ASSERT_GE(work.width(), 1000);
    CrowdedDesktop desktop(hub.get());
    for (int row = 0; row < 6; ++row) {
        // Six cells of 80 x 96 at steps of 100, so the column covers x from 4 to 83 and y from 4
        // to 599 on this monitor.
        desktop.items.append(QRect(work.left() + 4, work.top() + 4 + row * 100, 80, 96));
    }
    // The first box sits right where the toolbox used to open.
    auto *firstBox = new QLabel(QStringLiteral("盒子"), hub.get());
    firstBox->setStyleSheet(QStringLiteral("background: rgba(30,34,44,200); color: white; border: 1px solid #8aa;"));
    firstBox->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // With the centre at (639, 379) the box covers x 299 to 718 and y 149 to 508. The gaps left
    // of, above and below it are too small for 520 x 420; the 561 columns on its right are enough.
    firstBox->setGeometry(work.center().x() - 340, work.center().y() - 230, 420, 360);
    firstBox->show();
    IHostWindow *previous = hostWindow();
    setHostWindow(&desktop);
    {
        // SetUp cleared the saved geometry, so this window has to look for a place itself.
        DVToolboxWindow box(hub.get(), 1.0);
        box.show();
        QApplication::processEvents();
        EXPECT_EQ(box.size(), QSize(520, 420));
        EXPECT_TRUE(work.contains(box.geometry()));
        // Passing the toolbox as the exception matters: its own rectangle would otherwise count as
        // taken and intersect itself.
        for (const QRect &taken : desktop.TakenRects(&box)) {
            EXPECT_FALSE(box.geometry().intersects(taken))
                << box.geometry().x() << "," << box.geometry().y() << " meets " << taken.x() << "," << taken.y();
        }
        // Items drawn as tiles for the picture.
        for (const QRect &item : desktop.items) {
            auto *tile = new QLabel(hub.get());
            tile->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60); border-radius: 6px;"));
            // Trims the 80 x 96 cell to a 64 x 64 tile. The tiles are added after the checks, so
            // they have no part in choosing the place.
            tile->setGeometry(item.adjusted(8, 8, -8, -24));
            tile->show();
        }
        box.raise();
        shelltest::saveShellShot(hub.get(), QStringLiteral("toolbox-first-place-clear-of-boxes"));

        // A saved place is the user's: kept as it is.
        box.saveGeometry();
    }
    const QRect saved = savedRect();
    // Puts the box right on the saved spot. A window that searched for free space again would now
    // move away, so an unchanged corner shows that the saved place wins.
    firstBox->move(saved.topLeft());
    {
        DVToolboxWindow again(hub.get(), 1.0);
        EXPECT_EQ(again.geometry().topLeft(), saved.topLeft());
    }
    setHostWindow(previous);
}

} // namespace

namespace {

TEST_F(DVToolboxWindowTest, TheTitleTakesTheBoxTextColourOfItsPanel)
{
    const struct {
        int colourIndex;
        int trans;
        bool dark;
        const char *why;
    } rows[] = {
        {3, 0, true, "an opaque yellow panel"},
        {9, 0, true, "an opaque lavender panel"},
        {0, 0, false, "an opaque black panel"},
    };
    for (const auto &row : rows) {
        dataConfig()->setValue(QStringLiteral("box/color-trans"), row.trans);
        dataConfig()->setValue(QStringLiteral("box/color-index"), row.colourIndex);
        DVToolboxWindow box(hub.get(), 1.0);
        box.show();
        QCoreApplication::processEvents();
        // The second pass gives work set off by the first one a chance to run before the picture
        // is taken.
        QCoreApplication::processEvents();
        EXPECT_EQ(box.titleColour().lightnessF() < 0.5, row.dark) << row.why;
        const QImage shot = box.grab().toImage();
        const QRect bar = box.titleBar()->geometry();
        // A spot near the corner of the title bar, clear of the title and buttons, stands for the
        // panel colour. Widget coordinates are used as pixel positions, which holds for a device
        // pixel ratio of 1.
        const QColor ground = shot.pixelColor(bar.left() + 6, bar.top() + 3);
        EXPECT_GE(contrastRatio(box.titleColour(), ground), kBoxTextContrast) << row.why;
        // The title as painted, and the collapse picture beside it.
        const QRect middle(bar.center().x() - 40, bar.top(), 80, bar.height());
        // Smoothed glyph edges can fall a little short of the pure text colour, so the painted
        // title gets a tenth of slack; the colour itself was held to the full ratio above.
        EXPECT_GE(contrastRatio(mostDistinctInk(shot, middle, ground), ground), kBoxTextContrast * 0.9) << row.why;
        // The picture is of the whole toolbox, so the button's corner is mapped into the toolbox's
        // coordinates first.
        const QRect collapse(box.collapseButton()->mapTo(&box, QPoint(0, 0)), box.collapseButton()->size());
        EXPECT_GE(contrastRatio(mostDistinctInk(shot, collapse, ground), ground), 3.0) << row.why;
        shelltest::saveShellShot(&box, QStringLiteral("toolbox-title-%1").arg(row.colourIndex));
    }

    // The appearance page switches the box colour of an open toolbox.
    dataConfig()->setValue(QStringLiteral("box/color-index"), 0);
    DVToolboxWindow open(hub.get(), 1.0);
    open.show();
    QCoreApplication::processEvents();
    EXPECT_GE(open.titleColour().lightnessF(), 0.5) << "light on black";
    dataConfig()->setValue(QStringLiteral("box/color-index"), 3);
    emit dataConfig()->envBoxColorChanged();
    // No events are processed after the signal, so the toolbox must take the new colour within the
    // emit itself.
    EXPECT_LT(open.titleColour().lightnessF(), 0.5) << "dark on yellow once the colour changed";

    // SetUp does not clear these two keys, so they are removed here to keep later tests on the
    // default colour.
    dataConfig()->remove(QStringLiteral("box/color-index"));
    dataConfig()->remove(QStringLiteral("box/color-trans"));
}

TEST_F(DVToolboxWindowTest, TheTileLabelsTakeTheTextColourOfItsPanel)
{
    const struct {
        int colourIndex;
        bool dark;
        const char *why;
    } rows[] = {
        {3, true, "an opaque yellow panel"},
        {9, true, "an opaque lavender panel"},
        {0, false, "an opaque black panel"},
    };
    dataConfig()->setValue(QStringLiteral("box/color-trans"), 0);
    for (const auto &row : rows) {
        dataConfig()->setValue(QStringLiteral("box/color-index"), row.colourIndex);
        DVToolboxWindow box(hub.get(), 1.0);
        box.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ToolsBoxList *list = box.list();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->labelColour(), box.titleColour()) << row.why;
        EXPECT_EQ(list->labelColour().lightnessF() < 0.5, row.dark) << row.why;
        ASSERT_GT(list->count(), 0);
        const QImage shot = box.grab().toImage();
        shelltest::saveShellShot(&box, QStringLiteral("toolbox-tile-labels-%1").arg(row.colourIndex));
        // The panel far from the tiles, and the first tile's label.
        const QPoint bare = list->viewport()->mapTo(&box, list->viewport()->rect().bottomRight() - QPoint(8, 8));
        const QColor ground = shot.pixelColor(bare);
        const ToolGridItem *tile = list->gridItemAt(0);
        ASSERT_NE(tile, nullptr);
        const QRect cell = list->visualItemRect(list->item(0));
        // labelRect is relative to its cell. It is shifted by the cell's place in the viewport
        // here, then mapped to the toolbox, to match the coordinates of the picture.
        const QRect label = tile->labelRect.translated(cell.topLeft());
        const QRect area(list->viewport()->mapTo(&box, label.topLeft()), label.size());
        const QColor ink = mostDistinctInk(shot, area, ground);
        EXPECT_GE(contrastRatio(ink, ground), kBoxTextContrast) << row.why;
        // A ratio of 1 would be the same brightness; up to 1.6 allows for smoothing of the small
        // glyphs.
        EXPECT_LT(contrastRatio(ink, box.titleColour()), 1.6)
            << "label ink " << ink.name().toStdString() << " for " << box.titleColour().name().toStdString() << ", "
            << row.why;
        // A dark label has no light ink (no white text) and no heavy halo
        // darker than itself around it; a light one stands out lighter.
        int lighterInk = 0;
        int darkerThanText = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The ratio of 1.1 skips pixels that differ from the panel by a trace; the 1.3
                // below does the same for pixels close to the text colour.
                lighterInk += relativeLuminance(c) > relativeLuminance(ground) && contrastRatio(c, ground) > 1.1 ? 1 : 0;
                darkerThanText += relativeLuminance(c) < relativeLuminance(box.titleColour()) &&
                                          contrastRatio(c, box.titleColour()) > 1.3
                                      ? 1
                                      : 0;
            }
        }
        if (row.dark) {
            EXPECT_EQ(lighterInk, 0) << row.why;
            EXPECT_EQ(darkerThanText, 0) << row.why;
        } else {
            // More than 20 pixels, so that a few stray ones cannot pass for a light label.
            EXPECT_GT(lighterInk, 20) << row.why;
        }
    }
    dataConfig()->remove(QStringLiteral("box/color-index"));
    dataConfig()->remove(QStringLiteral("box/color-trans"));
}

} // namespace
