// The host's input forwarding, activation policy, stale popups and the
// wallpaper pixmap under a rectangle.
#include "HostTestFixture.h"
#include "TestShots.h"

#include "dovrel/desktop/host/DoubleClickTracker.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "support/RightClicks.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <vector>

namespace {

// A child of the host that records what reaches it.
class InputRecorder : public QWidget {
public:
    explicit InputRecorder(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::ClickFocus); }
    std::vector<QEvent::Type> types;
    std::vector<QPoint> positions;
    std::vector<int> keys;
    Qt::KeyboardModifiers dropModifiers;
    QPoint dropPos;

protected:
    void mousePressEvent(QMouseEvent *e) override { record(e); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { record(e); }
    void keyPressEvent(QKeyEvent *e) override { keys.push_back(e->key()); }
    void dropEvent(QDropEvent *e) override
    {
        dropModifiers = e->keyboardModifiers();
        dropPos = e->pos();
        // The action is set here instead of taking over the proposed one, so the test can see
        // whether the child's choice finds its way back to the forwarded event.
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

private:
    void record(QMouseEvent *e)
    {
        types.push_back(e->type());
        positions.push_back(e->pos());
        // An ignored mouse event would travel on to the parent widget; accepting it ends its way
        // here.
        e->accept();
    }
};

// A wallpaper engine with one coloured picture per monitor.
class HostInputPictures : public IHostWallpaper {
public:
    bool playsVideo(const ScreenInfo &) override { return false; }
    void rebuild(const std::vector<ScreenInfo> &, bool) override {}
    void check(const std::vector<ScreenInfo> &) override {}
    void paint(QPainter &, const std::vector<ScreenInfo> &) override {}
    void updateLayers(QWidget *, const std::vector<ScreenInfo> &) override {}
    QWidget *createGpuProbe(QWidget *) override { return nullptr; }
    QImage monitorImage(const QString &deviceId) const override
    {
        // A monitor without an entry gets a null image, which is how the pixmap test stands for a
        // monitor that has no picture.
        for (const auto &entry : images) {
            if (entry.first == deviceId) {
                return entry.second;
            }
        }
        return QImage();
    }
    quint64 imagesGeneration() const override { return 7; }
    std::vector<std::pair<QString, QImage>> images;
};

QImage hostInputSolid(const QSize &size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class HostInputTest : public HostTest {
protected:
    // Builds a host in GL mode whatever the machine offers: the fake probe reports a desktop
    // OpenGL 4.5 context. It is needed only while makeHost chooses the mode and is taken away
    // right after.
    DVBackgroundWindow &makeGlHost()
    {
        env().setVar("DV_GL_WALLPAPER", "1");
        setGlProbe([] { return GlProbeResult{true, false, 4, 5}; });
        DVBackgroundWindow &h = makeHost();
        setGlProbe(nullptr);
        return h;
    }

    // Hands a press straight to ForwardMouseEvent. All three positions carry the global point, so
    // the host has to work out the child and the position inside it.
    void press(DVBackgroundWindow &h, const QPoint &global, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(global), QPointF(global), QPointF(global), button, button,
                      Qt::NoModifier);
        h.ForwardMouseEvent(&e);
    }
};

TEST_F(HostInputTest, DoubleClickTrackerByIntervalAndDistance)
{
    // The distance limit is twice the last argument of press, measured as Manhattan length: with
    // 10 it is 20, so 20 + 0 still passes and 15 + 11 = 26 does not. Both limits are inclusive,
    // which is why 400 ms passes and 401 ms fails.
    struct Case {
        qint64 secondAt;
        QPoint second;
        bool dbl;
    } cases[] = {
        {100, QPoint(103, 100), true},   // 3 px apart, in time
        {100, QPoint(120, 100), true},   // exactly twice the drag distance
        {100, QPoint(115, 111), false},  // 26 px Manhattan
        {400, QPoint(100, 100), true},   // at the interval
        {401, QPoint(100, 100), false},  // too late
    };
    for (const Case &c : cases) {
        // A tracker remembers the press before, so each case needs its own.
        DoubleClickTracker tracker;
        EXPECT_FALSE(tracker.press(1000, QPoint(100, 100), 400, 10));
        EXPECT_EQ(tracker.press(1000 + c.secondAt, c.second, 400, 10), c.dbl) << c.secondAt << " " << c.second.x();
    }
    DoubleClickTracker tracker;
    tracker.press(1000, QPoint(0, 0), 400, 10);
    EXPECT_TRUE(tracker.press(1100, QPoint(0, 0), 400, 10));
    EXPECT_FALSE(tracker.press(1200, QPoint(0, 0), 400, 10)); // a third press starts over
}

TEST_F(HostInputTest, ForwardsNothingInCpuMode)
{
    DVBackgroundWindow &h = makeHost();
    auto *child = new InputRecorder(&h);
    child->setGeometry(0, 0, 400, 400);
    // Without DV_GL_WALLPAPER the host is not in GL mode, and there ForwardMouseEvent has to drop
    // the press.
    press(h, QPoint(10, 10));
    EXPECT_TRUE(child->types.empty());
}

TEST_F(HostInputTest, PressesReachTheChildUnderThePointAndBecomeDoubleClicks)
{
    DVBackgroundWindow &h = makeGlHost();
    ASSERT_TRUE(h.glMode());
    auto *child = new InputRecorder(&h);
    child->setGeometry(100, 100, 400, 300);
    child->show();
    // The hub is a child of the host as well and could otherwise lie above the recorder and take
    // the press.
    child->raise();
    press(h, QPoint(150, 160));
    press(h, QPoint(153, 160));
    // This press is as close to the second as the second was to the first, but the double click
    // has used up the pair, so it counts as a single press again.
    press(h, QPoint(153, 160));
    ASSERT_EQ(child->types.size(), 3u);
    EXPECT_EQ(child->types[0], QEvent::MouseButtonPress);
    EXPECT_EQ(child->types[1], QEvent::MouseButtonDblClick);
    EXPECT_EQ(child->types[2], QEvent::MouseButtonPress);
    // The child's corner is at 100,100, so the global point 150,160 becomes 50,60 inside it.
    EXPECT_EQ(child->positions[0], QPoint(50, 60));
    // 4 is the value of QEvent::MouseButtonDblClick, so the log names the converted type and not
    // that of the incoming press.
    EXPECT_TRUE(hostLog().contains(QStringLiteral("fwd: mouse type=4 global=153,160 target=")));

    // Far apart: two presses.
    press(h, QPoint(300, 300));
    // 25 px is more than twice Qt's usual start drag distance of 10, so the pair is too far apart
    // whatever the time between the presses.
    press(h, QPoint(300, 325));
    EXPECT_EQ(child->types[3], QEvent::MouseButtonPress);
    EXPECT_EQ(child->types[4], QEvent::MouseButtonPress);
}

// The host's own menu ("设置中心", "退出") opens only where the host itself is
// under the pointer: a right-click over a child that shows no menu of its own
// (the hub, a label in it standing for a box's title) opens nothing and
// quits nothing, in CPU mode and through the wallpaper canvases alike.
TEST_F(HostInputTest, TheHostsMenuOpensOverNoChildOnly)
{
    DVBackgroundWindow &h = makeHost();
    QWidget *hub = nullptr;
    for (QWidget *w : h.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dynamic_cast<CountingHub *>(w)) {
            hub = w;
        }
    }
    ASSERT_NE(hub, nullptr);
    // The hub is cut to 800 by 500 to leave part of the host bare: 600,400 falls on the hub, while
    // 1000,700 falls on the host itself.
    hub->setGeometry(0, 0, 800, 500);
    auto *title = new QLabel(QStringLiteral("新建格子 1"), hub);
    title->setGeometry(100, 100, 200, 30);
    h.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window(), 60000));
    // The clicks are sent to the top-level window, so points of the host are mapped to it first.
    const auto at = [&h](const QPoint &p) { return h.mapTo(h.window(), p); };
    EXPECT_EQ(dvtest::rightClickMenu(h.window(), at(QPoint(150, 110))), QStringList()) << "over the title";
    EXPECT_EQ(dvtest::rightClickMenu(h.window(), at(QPoint(600, 400))), QStringList()) << "over the hub";
    EXPECT_EQ(dvtest::rightClickMenu(h.window(), at(QPoint(1000, 700))),
              (QStringList{QStringLiteral("设置中心"), QStringLiteral("退出")}))
        << "over no child";
    EXPECT_EQ(quits, 0);

    // A request the canvases hand over reaches the title, which leaves it unused.
    host.reset();
    DVBackgroundWindow &gl = makeGlHost();
    ASSERT_TRUE(gl.glMode());
    auto *part = new QLabel(QStringLiteral("新建格子 1"), &gl);
    part->setGeometry(100, 100, 200, 30);
    part->show();
    part->raise();
    // The recorder has to exist before the request is forwarded, and processEvents then gives a
    // menu that opens late the chance to be seen.
    dvtest::MenusOpened opened;
    QContextMenuEvent overTitle(QContextMenuEvent::Mouse, QPoint(150, 110), QPoint(150, 110));
    gl.ForwardContextMenu(&overTitle);
    QApplication::processEvents();
    // The message reads the first menu, which exists only when the check fails. gtest evaluates
    // the streamed text only in that case, so an empty list is never asked for its first element.
    EXPECT_TRUE(opened.menus().isEmpty()) << opened.menus().first().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(quits, 0);
}

TEST_F(HostInputTest, KeysGoToTheLastPressTargetThenToTheHub)
{
    DVBackgroundWindow &h = makeGlHost();
    auto *child = new InputRecorder(&h);
    child->setGeometry(100, 100, 200, 200);
    child->show();
    child->raise();
    // The press makes the child the target of the keys that follow.
    press(h, QPoint(150, 150));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    h.ForwardKeyEvent(&key);
    EXPECT_EQ(child->keys, std::vector<int>{Qt::Key_A});

    // With its target deleted the host must not keep a dangling pointer; the next key has to go to
    // the hub instead.
    delete child;
    struct HubKeys : QObject {
        int keys = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            // The filter sees the widget's other events as well; the comparison adds 1 for a key
            // press and 0 for anything else.
            keys += e->type() == QEvent::KeyPress;
            return false;
        }
    } hubKeys;
    QWidget *hubWidget = h.hub()->widget();
    hubWidget->installEventFilter(&hubKeys);
    h.ForwardKeyEvent(&key);
    EXPECT_EQ(hubKeys.keys, 1);
}

TEST_F(HostInputTest, ADropKeepsItsModifiersAndCopyAction)
{
    DVBackgroundWindow &h = makeGlHost();
    auto *child = new InputRecorder(&h);
    child->setAcceptDrops(true);
    child->setGeometry(200, 200, 200, 200);
    child->show();
    child->raise();
    // The canvas lives on the stack although it has a parent. This works because it is destroyed
    // while the host still exists and then takes itself off the host's list of children.
    QWidget canvas(&h);
    canvas.setGeometry(h.rect());
    // QWidget::childAt passes over widgets with this attribute, so a canvas as large as the host
    // does not hide the child below the point.
    canvas.setAttribute(Qt::WA_TransparentForMouseEvents);
    QMimeData mime;
    mime.setText(QStringLiteral("x"));
    // Copy and move are both offered with Ctrl held, so the child's answer has to narrow the
    // choice to copy. The drop at 250,260 lies at 50,60 inside a child whose corner is 200,200.
    QDropEvent drop(QPointF(250, 260), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::ControlModifier);
    h.ForwardDrop(&canvas, &drop);
    EXPECT_EQ(child->dropModifiers, Qt::ControlModifier);
    EXPECT_EQ(child->dropPos, QPoint(50, 60));
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(hostLog().contains(QStringLiteral("fwd: drop global=250,260")));
}

TEST_F(HostInputTest, EditableTargets)
{
    QWidget top;
    auto *line = new QLineEdit(&top);
    auto *text = new QTextEdit(&top);
    auto *spin = new QSpinBox(&top);
    auto *combo = new QComboBox(&top);
    combo->setEditable(true);
    auto *label = new QLabel(&top);
    // The search climbs from start through its parents. A text field's viewport counts because its
    // parent is the field; with the viewport itself as stop that parent is never reached. A null
    // start is answered with false.
    struct Case {
        QObject *start;
        QWidget *stop;
        bool editable;
    } cases[] = {
        {line, &top, true},
        {text->viewport(), &top, true}, // a text field's inner widget
        {spin, &top, true},
        {combo->lineEdit(), &top, true},
        {label, &top, false},
        {&top, &top, false},
        {text->viewport(), text->viewport(), false}, // the walk ends at stop
        {nullptr, &top, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isEditableTarget(c.start, c.stop), c.editable) << (c.start ? c.start->metaObject()->className() : "null");
    }
}

TEST_F(HostInputTest, AStalePopupIsHiddenOnTheSecondTick)
{
    makeHost();
    // A popup window left on screen after its menu loop ended: visible, of
    // popup type, but not the application's active popup.
    QWidget popup(nullptr, Qt::Tool);
    popup.resize(50, 50);
    popup.show();
    // overrideWindowFlags changes the stored flags only. The widget now looks like a popup without
    // having entered Qt's list of open popups, which is the state the watch looks for.
    popup.overrideWindowFlags(Qt::Popup);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    // The first pass only notes the popup; hiding it takes a second pass that still finds it
    // there.
    DVBackgroundWindow::WatchStalePopups();
    EXPECT_TRUE(popup.isVisible());
    DVBackgroundWindow::WatchStalePopups();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(hostLog().contains(QStringLiteral("popup: visible without active popup, watch")));
    EXPECT_TRUE(hostLog().contains(QStringLiteral("popup: stale")));
    // An open menu stops the watch.
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    menu.popup(QPoint(0, 0));
    // The popup is shown again while the menu is the active popup. Two passes were enough to hide
    // it before, and now they must leave it alone.
    popup.show();
    DVBackgroundWindow::WatchStalePopups();
    DVBackgroundWindow::WatchStalePopups();
    EXPECT_TRUE(popup.isVisible());
    menu.hide();
}

TEST_F(HostInputTest, WallpaperPixmapForRectClipsToTheMonitorOfTheTopLeft)
{
    ScreenInfo left;
    left.deviceId = QStringLiteral("L");
    left.monitorRect = QRect(-1280, 0, 1280, 1024);
    ScreenInfo primary;
    primary.deviceId = QStringLiteral("P");
    primary.monitorRect = QRect(0, 0, 1920, 1080);
    ScreenInfo far;
    far.deviceId = QStringLiteral("F");
    far.monitorRect = QRect(2000, 0, 800, 600); // a gap of 80 px after the primary
    const std::vector<ScreenInfo> screens{left, primary, far};
    HostInputPictures pictures;
    pictures.images = {{QStringLiteral("L"), hostInputSolid(QSize(1280, 1024), Qt::red)},
                       {QStringLiteral("P"), hostInputSolid(QSize(1920, 1080), Qt::green)},
                       {QStringLiteral("F"), hostInputSolid(QSize(800, 600), Qt::blue)}};

    // The rectangle is given in coordinates of the virtual desktop, so x = -300 lies on the left
    // monitor.
    const QPixmap onLeft = DVBackgroundWindow::wallpaperPixmapFor(screens, pictures, QRect(-300, 10, 200, 100));
    ASSERT_FALSE(onLeft.isNull());
    EXPECT_EQ(onLeft.toImage().pixelColor(5, 5), QColor(Qt::red));
    // Reaching into the primary: only the part on the left monitor.
    const QPixmap across = DVBackgroundWindow::wallpaperPixmapFor(screens, pictures, QRect(-100, 10, 300, 100));
    // The rectangle runs from x = -100 to 199, and only the 100 columns left of 0 belong to the
    // monitor that holds its top left corner.
    EXPECT_EQ(across.size(), QSize(100, 100));
    const QPixmap onPrimary = DVBackgroundWindow::wallpaperPixmapFor(screens, pictures, QRect(1800, 1000, 300, 300));
    // 1920 - 1800 = 120 columns and 1080 - 1000 = 80 rows are left before the monitor's edges.
    EXPECT_EQ(onPrimary.size(), QSize(120, 80));
    EXPECT_EQ(onPrimary.toImage().pixelColor(0, 0), QColor(Qt::green));
    // The corner at x = 1950 lies in the gap, so no monitor is chosen, even though the rectangle
    // reaches x = 2049 on the far one.
    EXPECT_TRUE(DVBackgroundWindow::wallpaperPixmapFor(screens, pictures, QRect(1950, 10, 100, 100)).isNull());
    // A bottom right corner above and left of the top left one makes the width 5 - 10 + 1 = -4;
    // such an invalid rectangle gives a null pixmap.
    EXPECT_TRUE(DVBackgroundWindow::wallpaperPixmapFor(screens, pictures, QRect(QPoint(10, 10), QPoint(5, 5))).isNull());
    // Takes away the picture of F: its monitor is still found, but there is nothing to cut from.
    pictures.images.pop_back();
    EXPECT_TRUE(DVBackgroundWindow::wallpaperPixmapFor(screens, pictures, QRect(2100, 10, 50, 50)).isNull());
    dvtest::saveTestShot(onPrimary.toImage(), QStringLiteral("host-wallpaper-pixmap-for-rect"));
}

TEST_F(HostInputTest, HostAnswersTheEnginesGeneration)
{
    HostInputPictures pictures;
    setHostWallpaper(&pictures);
    DVBackgroundWindow &h = makeHost();
    EXPECT_EQ(h.wallpaperGeneration(), 7u);
    // The host goes before the pictures are unset, because they are a local object it could still
    // ask.
    host.reset();
    setHostWallpaper(nullptr);
}

TEST_F(HostInputTest, ActivatableSwitchTogglesTheFocusFlag)
{
    DVBackgroundWindow &h = makeGlHost();
    // A widget that was never shown has no native window yet, and windowHandle() would be null.
    h.show();
    ASSERT_NE(h.windowHandle(), nullptr);
    EXPECT_TRUE(h.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus) << "not activatable at start";
    h.SetActivatable(true);
    EXPECT_TRUE(h.activatable());
    // The flag is read from the QWindow as well as from the host's own answer, because the switch
    // has to reach the native window to have an effect.
    EXPECT_FALSE(h.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    h.SetActivatable(false);
    EXPECT_FALSE(h.activatable());
    EXPECT_TRUE(h.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(hostLog().contains(QStringLiteral("activatable: on")));
    EXPECT_TRUE(hostLog().contains(QStringLiteral("activatable: off")));
}

TEST_F(HostInputTest, APressOnATextFieldMakesTheHostActivatable)
{
    DVBackgroundWindow &h = makeGlHost();
    h.setGeometry(0, 0, 800, 600);
    // The field is added before h.show(), which shows the children too; one added later would need
    // its own show().
    auto *field = new QLineEdit(&h);
    field->setGeometry(100, 100, 200, 30);
    h.show();
    QWindow *window = h.windowHandle();
    auto pressAt = [&](const QPoint &global) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(global), QPointF(global), QPointF(global), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        // Calls the filter by hand with the native window as the watched object, so the press
        // takes this path and not the one through ForwardMouseEvent.
        h.eventFilter(window, &e);
    };
    pressAt(QPoint(150, 110));
    EXPECT_TRUE(h.activatable());
    pressAt(QPoint(500, 400)); // the empty desktop
    EXPECT_FALSE(h.activatable());
    EXPECT_TRUE(hostLog().contains(QStringLiteral("input: press btn=1 at 150,110 target=QLineEdit editable=1")));
}

} // namespace
