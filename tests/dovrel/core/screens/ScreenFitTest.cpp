#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "support/StubDesktopWindow.h"
#include "support/TestPaths.h"
#include "platform/gui/fit/WindowFitter.h"
#include "../FakeScreens.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using screentest::monitor;

// A desktop window that reports its item cells and its child windows as the
// program's does: hidden ones and the ones being placed take no room, and a
// window keeps its title strip in sight.
class FitHub : public dvtest::StubHostWithDesktop {
public:
    QVector<QRect> ItemRects() const override { return items; }
    QVector<QRect> TakenRects(const QWidget *except) const override { return items + WindowRects(except); }
    QVector<QRect> WindowRects(const QWidget *except) const override
    {
        QVector<QRect> taken;
        for (const QWidget *child : placed(except)) {
            taken.append(child->geometry());
        }
        return taken;
    }
    QVector<QRect> KeepClearRects(const QWidget *except) const override
    {
        QVector<QRect> keep = items;
        for (const QWidget *child : placed(except)) {
            keep += keepClearPartsOf(child);
        }
        return keep;
    }
    QVector<QRect> NeverCoverRects(const QWidget *) const override { return items; }
    QWidget *hubWidget() const { return hub_; }

    QVector<QRect> items;

private:
    QList<QWidget *> placed(const QWidget *except) const
    {
        QList<QWidget *> out;
        for (QWidget *child : hub_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != except && !child->isHidden() && !isSettlingPlacement(child)) {
                out.append(child);
            }
        }
        return out;
    }
};

QString fitRectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class ScreenFitTest : public screentest::FakeScreensTest {
protected:
    // The screens change to one monitor of `size` with `stack` open (bottom
    // first), the desktop window as large, and the windows are fitted.
    void changeTo(FitHub &desk, const QSize &size, const QList<QWidget *> &stack)
    {
        const QRect area(QPoint(0, 0), size);
        holdPlacesForScreenChange(stack);
        setScreens({monitor(QStringLiteral("A"), area, area, 96, true)});
        desk.hubWidget()->setGeometry(area);
        fitWindowsOnScreens(&desk, stack);
    }
};

} // namespace

TEST_F(ScreenFitTest, ARectangleIsBroughtWhollyOntoTheScreenItBelongsTo)
{
    // The primary 1920x1080 (work area less a 40 px bar) and a 1280x720 screen right of it.
    setScreens({screentest::primary96(), screentest::right144()});
    const struct {
        const char *why;
        QRect rect;
        QRect expected;
    } cases[] = {
        {"wholly inside: unchanged", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"over the task bar: moved up", QRect(100, 900, 400, 300), QRect(100, 740, 400, 300)},
        {"mostly on the right screen: inside it", QRect(1800, 100, 400, 300), QRect(1920, 100, 400, 300)},
        {"past the right screen's corner", QRect(3000, 600, 400, 300), QRect(2800, 420, 400, 300)},
        {"taller than the right screen: made its height", QRect(2000, 50, 400, 900), QRect(2000, 0, 400, 720)},
        {"on no screen (below the right one): the nearest", QRect(2500, 900, 200, 100), QRect(2500, 620, 200, 100)},
        {"left of every screen: the primary", QRect(-900, 100, 300, 200), QRect(0, 100, 300, 200)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fitRectText(fitRectOnScreen(c.rect)), fitRectText(c.expected)) << c.why;
    }
}

// The screen shrank from 1920x1080 to 1280x720: the windows that ran off it
// or onto the items come back wholly on it, clear of the items and of each
// other's titles; one that was fine stays where it was.
TEST_F(ScreenFitTest, AfterTheScreenShrankEveryWindowLiesOnItClearOfTheItems)
{
    setScreens({monitor(QStringLiteral("A"), QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720), 96, true)});
    FitHub desk;
    setHostWindow(&desk);
    desk.hubWidget()->setGeometry(0, 0, 1280, 720);
    // Two columns of items on the left.
    desk.items = {QRect(0, 0, 90, 700), QRect(90, 0, 90, 700)};
    const struct {
        const char *name;
        QRect before;
        bool stays;
    } windows[] = {
        {"a box kept at its old centre", QRect(560, 315, 800, 450), false},
        {"a window off the screen", QRect(1500, 100, 400, 320), false},
        {"a window over the items", QRect(40, 200, 300, 250), false},
        {"a window larger than the screen", QRect(200, 0, 1400, 900), false},
        {"a window that was fine", QRect(900, 20, 300, 120), true},
    };
    QList<QWidget *> list;
    // The one that was fine stands lowest, so it keeps its place under the rest.
    for (int i = 4; i >= 0; --i) {
        auto *w = new QWidget(desk.hubWidget());
        w->setGeometry(windows[i].before);
        w->setObjectName(QString::fromLatin1(windows[i].name));
        w->show();
        list.append(w);
    }
    fitWindowsOnScreens(&desk, list);
    const QRect area(0, 0, 1280, 720);
    for (QWidget *w : list) {
        const QString name = w->objectName();
        SCOPED_TRACE(name.toStdString() + " at " + fitRectText(w->geometry()).toStdString());
        EXPECT_TRUE(area.contains(w->geometry()));
        for (const QRect &item : desk.items) {
            if (!name.contains(QLatin1String("larger"))) {
                EXPECT_FALSE(w->geometry().intersects(item)) << "over an item";
            }
        }
    }
    EXPECT_EQ(list.front()->geometry(), windows[4].before) << "the window that was fine stays";
    EXPECT_EQ(list[0]->size(), QSize(300, 120));
    EXPECT_EQ(list[1]->size(), QSize(1280, 720)) << "the larger window is made the screen's size";
    // No window hides the title strip of one placed before it (below it).
    for (int i = 0; i < list.size(); ++i) {
        if (list[i]->size() == area.size()) {
            continue; // nothing can stay clear of a window the size of the screen
        }
        for (int j = 0; j < i; ++j) {
            if (list[j]->size() == area.size()) {
                continue;
            }
            for (const QRect &title : keepClearPartsOf(list[j])) {
                EXPECT_FALSE(list[i]->geometry().intersects(title))
                    << list[i]->objectName().toStdString() << " over the title of " << list[j]->objectName().toStdString();
            }
        }
    }
    setHostWindow(nullptr);
}

// A window that lies wholly on the screen keeps its place, a hidden one is
// not touched, and one of its own (kept on top) only comes wholly onto the
// screen.
TEST_F(ScreenFitTest, AWindowOnTheScreenOfItsOwnOrHiddenIsLeftAlone)
{
    setScreens({monitor(QStringLiteral("A"), QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), 96, true)});
    FitHub desk;
    setHostWindow(&desk);
    auto *hidden = new QWidget(desk.hubWidget());
    hidden->setGeometry(2000, 2000, 100, 100);
    hidden->hide();
    auto *fine = new QWidget(desk.hubWidget());
    fine->setGeometry(500, 400, 200, 200);
    fine->show();
    QWidget own;
    own.setGeometry(3000, 3000, 100, 100);
    own.show();
    desk.items = {QRect(900, 650, 124, 118)}; // under where the window comes back to
    fitWindowsOnScreens(&desk, {hidden, fine, &own});
    EXPECT_EQ(hidden->geometry(), QRect(2000, 2000, 100, 100));
    EXPECT_EQ(fine->geometry(), QRect(500, 400, 200, 200));
    EXPECT_EQ(own.geometry(), QRect(924, 668, 100, 100)) << "on the screen, over the items as it stands on top";
    desk.items.clear();
    // One standing where its screen layout stored it stays, over an item
    // too, once: the mark is used up by the pass.
    desk.items = {QRect(450, 350, 100, 100)};
    markLayoutPlace(fine);
    fitWindowsOnScreens(&desk, {fine});
    EXPECT_EQ(fine->geometry(), QRect(500, 400, 200, 200)) << "the layout's own place";
    fitWindowsOnScreens(&desk, {fine});
    EXPECT_FALSE(fine->geometry().intersects(desk.items.front())) << "moved clear of the item the next time";
    // A window moved after it was marked is fitted like any other.
    fine->move(500, 400);
    markLayoutPlace(fine);
    fine->move(480, 380);
    fitWindowsOnScreens(&desk, {fine});
    EXPECT_FALSE(fine->geometry().intersects(desk.items.front()));
    // Without a desktop window nothing moves.
    fine->move(900, 700);
    fitWindowsOnScreens(nullptr, {fine});
    EXPECT_EQ(fine->pos(), QPoint(900, 700));
    setHostWindow(nullptr);
}

namespace {

// A toolbox as the program's: a title strip and a row of tiles under it.
class TiledPanel : public QWidget, public IKeepClearParts {
public:
    using QWidget::QWidget;
    QVector<QRect> keepClearParts() const override { return QVector<QRect>{QRect(0, 0, width(), 30)} + tiles(); }
    QVector<QRect> neverCoverParts() const override { return tiles(); }
    QVector<QRect> tiles() const { return {QRect(10, 34, std::min(width() - 20, 440), 80)}; }
};

// A desktop window that also keeps the toolbox's tiles and every window's
// title buttons from being covered, as the program's does.
class PartsHub : public FitHub {
public:
    QVector<QRect> NeverCoverRects(const QWidget *except) const override
    {
        QVector<QRect> never = items;
        for (QWidget *child : hubWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != except && !child->isHidden() && !isSettlingPlacement(child)) {
                never += neverCoverPartsOf(child);
            }
        }
        return never;
    }
    QVector<QRect> KeepClearRects(const QWidget *except) const override
    {
        return FitHub::KeepClearRects(except) + NeverCoverRects(except);
    }
};

} // namespace

// The screen goes from 1920x1080 to a smaller one with the box, the toolbox,
// the to-do, the weather and the news windows open: each comes to rest wholly
// on it with its title and close button in sight, the toolbox's tiles and the
// items uncovered, windows made smaller where the screen has no room for them.
TEST_F(ScreenFitTest, OnEveryScreenSizeTitlesButtonsTilesAndItemsStayInSight)
{
    const QSize sizes[] = {{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const QRect area(QPoint(0, 0), size);
        setScreens({monitor(QStringLiteral("A"), area, area, 96, true)});
        PartsHub desk;
        setHostWindow(&desk);
        desk.hubWidget()->setGeometry(area);
        desk.items = {QRect(0, 0, 80, 500)};
        // Where they stood on the 1920x1080 screen, bottom of the stack first.
        auto *box = new QWidget(desk.hubWidget());
        box->setGeometry(110, 120, 640, 440);
        auto *toolbox = new TiledPanel(desk.hubWidget());
        toolbox->setGeometry(262, 568, 520, 420);
        toolbox->setMinimumSize(320, 240);
        auto *todo = new QWidget(desk.hubWidget());
        todo->setGeometry(790, 230, 460, 450);
        auto *weather = new QWidget(desk.hubWidget());
        weather->setGeometry(1270, 60, 350, 620);
        auto *news = new QWidget(desk.hubWidget());
        news->setGeometry(1300, 480, 400, 600);
        const QList<QWidget *> list = {box, toolbox, todo, weather, news};
        for (QWidget *w : list) {
            w->setMinimumSize(w->minimumSize().expandedTo(QSize(240, 160)));
            w->show();
        }
        fitWindowsOnScreens(&desk, list);
        for (int i = 0; i < list.size(); ++i) {
            const QRect r = list[i]->geometry();
            EXPECT_TRUE(area.contains(r)) << i << " at " << fitRectText(r).toStdString();
            for (const QRect &item : desk.items) {
                EXPECT_FALSE(r.intersects(item)) << i << " over an item at " << fitRectText(r).toStdString();
            }
            for (int j = 0; j < i; ++j) {
                for (const QRect &part : neverCoverPartsOf(list[j])) {
                    EXPECT_FALSE(r.intersects(part)) << i << " at " << fitRectText(r).toStdString() << " over the tiles "
                                                     << "or the close button of " << j;
                }
            }
        }
        EXPECT_EQ(toolbox->geometry().size().width() >= 320, true);
        QImage painted(size, QImage::Format_RGB32);
        painted.fill(Qt::white);
        QPainter p(&painted);
        const QColor colours[] = {Qt::darkGray, Qt::darkGreen, Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta};
        for (int i = 0; i < list.size(); ++i) {
            p.fillRect(list[i]->geometry(), colours[i]);
            p.setPen(Qt::yellow);
            for (const QRect &part : keepClearPartsOf(list[i]) + neverCoverPartsOf(list[i])) {
                p.drawRect(part.adjusted(0, 0, -1, -1));
            }
        }
        p.fillRect(desk.items.front(), Qt::red);
        p.end();
        painted.save(QString::fromStdString(dvtest::shotsDir()) +
                     QStringLiteral("/screen-fit-%1x%2.png").arg(size.width()).arg(size.height()));
        setHostWindow(nullptr);
    }
}

namespace {

// The windows above `window` in its parent's stack.
QList<QWidget *> windowsAbove(QWidget *window)
{
    QList<QWidget *> above;
    const QObjectList stack = window->parentWidget()->children();
    for (int i = stack.indexOf(window) + 1; i < stack.size(); ++i) {
        auto *w = qobject_cast<QWidget *>(stack[i]);
        if (w && !w->isHidden()) {
            above.append(w);
        }
    }
    return above;
}

// A window of the desktop window named `name` (the toolbox with its tiles),
// shown at `place`.
QWidget *namedPanel(PartsHub &desk, const char *name, const QRect &place, const QSize &least)
{
    QWidget *w = QLatin1String(name) == QLatin1String("toolbox") ? new TiledPanel(desk.hubWidget())
                                                                    : new QWidget(desk.hubWidget());
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(place);
    w->setMinimumSize(least);
    w->show();
    return w;
}

void paintStack(PartsHub &desk, const QSize &size, const QString &name)
{
    QImage painted(size, QImage::Format_RGB32);
    painted.fill(Qt::white);
    QPainter p(&painted);
    const QColor colours[] = {Qt::darkGray, Qt::darkGreen, Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta, Qt::darkRed};
    int i = 0;
    for (QWidget *w : desk.hubWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        p.fillRect(w->geometry(), colours[i++ % 6]);
        p.setPen(Qt::yellow);
        for (const QRect &part : keepClearPartsOf(w) + neverCoverPartsOf(w)) {
            p.drawRect(part.adjusted(0, 0, -1, -1));
        }
        p.setPen(Qt::white);
        p.drawText(w->geometry().adjusted(4, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, w->objectName());
    }
    for (const QRect &item : desk.items) {
        p.fillRect(item, Qt::red);
    }
    p.end();
    painted.save(QString::fromStdString(dvtest::shotsDir()) + QStringLiteral("/%1.png").arg(name));
}

} // namespace

// The screen goes through 1920x1080, 800x600, 1280x720 and 1024x768 with the
// windows open: after each change, no window above another hides its close
// button, and where the screen has room (from 1024x768 up) none hides its
// title either, whichever of them moved and whichever stayed.
TEST_F(ScreenFitTest, AWindowThatMovedNeverComesToRestWithItsTitleUnderOneThatStayed)
{
    const QSize sizes[] = {{1920, 1080}, {800, 600}, {1280, 720}, {1024, 768}, {1920, 1080}, {1024, 768}};
    setScreens({monitor(QStringLiteral("A"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 96, true)});
    PartsHub desk;
    setHostWindow(&desk);
    desk.hubWidget()->setGeometry(0, 0, 1920, 1080);
    desk.items = {QRect(0, 0, 80, 500)};
    const struct {
        const char *name;
        QRect place;
    } made[] = {
        {"toolbox", QRect(262, 568, 520, 420)},
        {"todo", QRect(790, 230, 460, 450)},
        {"weather", QRect(1270, 60, 350, 620)},
        {"news", QRect(1300, 480, 400, 560)},
    };
    QList<QWidget *> list;
    for (const auto &m : made) {
        list.append(namedPanel(desk, m.name, m.place, QSize(240, 160)));
    }
    for (const QSize &size : sizes) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        const QRect area(QPoint(0, 0), size);
        setScreens({monitor(QStringLiteral("A"), area, area, 96, true)});
        desk.hubWidget()->setGeometry(area);
        // From the bottom of the stack up, as the desktop window lists them.
        QList<QWidget *> stack;
        for (QWidget *w : desk.hubWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            stack.append(w);
        }
        fitWindowsOnScreens(&desk, stack);
        paintStack(desk, size, QStringLiteral("screen-fit-stack-") + name);
        const bool room = size.width() >= 1024;
        for (QWidget *w : list) {
            EXPECT_TRUE(area.contains(w->geometry())) << w->objectName().toStdString();
            for (QWidget *above : windowsAbove(w)) {
                for (const QRect &part : neverCoverPartsOf(w)) {
                    EXPECT_FALSE(above->geometry().intersects(part))
                        << above->objectName().toStdString() << " at " << fitRectText(above->geometry()).toStdString()
                        << " hides the close button of " << w->objectName().toStdString() << " at "
                        << fitRectText(w->geometry()).toStdString();
                }
                for (const QRect &part : keepClearPartsOf(w)) {
                    if (room) {
                        EXPECT_FALSE(above->geometry().intersects(part))
                            << above->objectName().toStdString() << " at "
                            << fitRectText(above->geometry()).toStdString() << " hides the title of "
                            << w->objectName().toStdString() << " at " << fitRectText(w->geometry()).toStdString();
                    }
                }
            }
        }
    }
    setHostWindow(nullptr);
}

// A window the small screen made smaller grows back to the size the user gave
// it on a larger screen that has the room, whether it stays where it stood
// or moves; one the user resized since keeps the user's new size.
TEST_F(ScreenFitTest, AWindowMadeSmallerToFitGrowsBackWhenTheScreenHasRoomAgain)
{
    const struct {
        const char *why;
        QRect place;       // on the 1920x1080 screen
        QSize resizedTo;   // by the user on the small screen, when valid
        QSize expectLarge; // on the 1280x720 screen that follows
    } cases[] = {
        {"taller than the small screen, stays put", QRect(200, 20, 420, 700), QSize(), QSize(420, 700)},
        {"wider and taller than the small screen", QRect(900, 100, 900, 560), QSize(), QSize(900, 560)},
        {"resized by the user on the small screen", QRect(200, 20, 420, 700), QSize(300, 300), QSize(300, 300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QRect large(0, 0, 1920, 1080);
        setScreens({monitor(QStringLiteral("A"), large, large, 96, true)});
        FitHub desk;
        setHostWindow(&desk);
        desk.hubWidget()->setGeometry(large);
        desk.items = {QRect(0, 0, 90, 400)};
        auto *w = new QWidget(desk.hubWidget());
        w->setMinimumSize(200, 150);
        w->setGeometry(c.place);
        w->show();
        const QRect small(0, 0, 800, 600);
        setScreens({monitor(QStringLiteral("A"), small, small, 96, true)});
        desk.hubWidget()->setGeometry(small);
        fitWindowsOnScreens(&desk, {w});
        EXPECT_TRUE(small.contains(w->geometry())) << fitRectText(w->geometry()).toStdString();
        EXPECT_LT(w->height(), c.place.height());
        if (c.resizedTo.isValid()) {
            w->resize(c.resizedTo);
        }
        const QRect middle(0, 0, 1280, 720);
        setScreens({monitor(QStringLiteral("A"), middle, middle, 96, true)});
        desk.hubWidget()->setGeometry(middle);
        fitWindowsOnScreens(&desk, {w});
        EXPECT_EQ(w->size(), c.expectLarge) << fitRectText(w->geometry()).toStdString();
        EXPECT_TRUE(middle.contains(w->geometry())) << fitRectText(w->geometry()).toStdString();
        for (const QRect &item : desk.items) {
            EXPECT_FALSE(w->geometry().intersects(item)) << fitRectText(w->geometry()).toStdString();
        }
        // Grown back, it is the user's size again: a later screen keeps it.
        fitWindowsOnScreens(&desk, {w});
        EXPECT_EQ(w->size(), c.expectLarge);
        setHostWindow(nullptr);
    }
}

// A window that must move (it ran off the screen) lies under one that is on
// the screen already: it comes in with the least offset, and the one above it
// makes way for its title (elsewhere, or smaller), so that every title stays
// in sight while the two keep the order they stood in.
TEST_F(ScreenFitTest, AWindowMovedUnderOneAboveItKeepsTheOrderAndTheOneAboveMakesWay)
{
    const struct {
        const char *why;
        QRect stays;
        QRect moves;
    } cases[] = {
        {"a wide window across the top", QRect(0, 0, 1024, 400), QRect(1400, 100, 1000, 500)},
        {"a tall window at the left", QRect(0, 0, 500, 768), QRect(1400, 100, 700, 600)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QRect area(0, 0, 1024, 768);
        setScreens({monitor(QStringLiteral("A"), area, area, 96, true)});
        PartsHub desk;
        setHostWindow(&desk);
        desk.hubWidget()->setGeometry(area);
        auto *moves = new QWidget(desk.hubWidget());
        moves->setObjectName(QStringLiteral("moves"));
        moves->setGeometry(c.moves);
        moves->setMinimumSize(240, 160);
        moves->show();
        auto *stays = new QWidget(desk.hubWidget());
        stays->setObjectName(QStringLiteral("stays"));
        stays->setGeometry(c.stays);
        stays->setMinimumSize(240, 160);
        stays->show();
        fitWindowsOnScreens(&desk, {moves, stays});
        paintStack(desk, area.size(), QStringLiteral("screen-fit-moved-under-%1").arg(&c - cases));
        EXPECT_EQ(moves->geometry(), fitRectInArea(c.moves, area)) << "the least offset";
        EXPECT_TRUE(area.contains(stays->geometry())) << fitRectText(stays->geometry()).toStdString();
        EXPECT_EQ(windowsAbove(moves), QList<QWidget *>{stays}) << "the order stays";
        for (const QRect &part : keepClearPartsOf(moves) + neverCoverPartsOf(moves)) {
            EXPECT_FALSE(stays->geometry().intersects(part))
                << "the one above at " << fitRectText(stays->geometry()).toStdString()
                << " hides the title of the one that moved, at " << fitRectText(moves->geometry()).toStdString();
        }
        setHostWindow(nullptr);
    }
}

// The screens change through a round trip with the box, the note, the to-do,
// the toolbox, the weather and the news windows open (bottom of the stack
// first), while on the way other code moves some of them as a screen change
// does (the to-do keeps itself on the screen, windows off every screen are
// cascaded). After each change every window lies on the screen, none above
// another hides that one's whole title strip where the screen has room (its
// buttons, the place to drag it by and the toolbox's tiles where it has
// none), they stand in the order they stood in, and where the screen returns
// every window stands at its place and size again.
TEST_F(ScreenFitTest, ThroughARoundTripTitlesStayInSightTheOrderStaysAndThePlacesComeBack)
{
    const struct {
        const char *why;
        std::vector<QSize> sizes; // after 1920x1080
    } sequences[] = {
        {"down and back up", {{1024, 768}, {800, 600}, {1280, 720}, {1920, 1080}}},
        {"up and down twice", {{1280, 720}, {1920, 1080}, {800, 600}, {1024, 768}, {1920, 1080}}},
        {"straight to the smallest", {{800, 600}, {1920, 1080}}},
    };
    for (const auto &sequence : sequences) {
        SCOPED_TRACE(sequence.why);
        const QRect large(0, 0, 1920, 1080);
        setScreens({monitor(QStringLiteral("A"), large, large, 96, true)});
        PartsHub desk;
        setHostWindow(&desk);
        desk.hubWidget()->setGeometry(large);
        desk.items = {QRect(0, 0, 75, 460)};
        const struct {
            const char *name;
            QRect place;
        } made[] = {
            {"box", QRect(110, 120, 640, 440)},    {"note", QRect(790, 20, 460, 190)},
            {"todo", QRect(790, 230, 460, 450)},   {"toolbox", QRect(262, 568, 520, 420)},
            {"weather", QRect(1529, 60, 350, 556)}, {"news", QRect(1258, 598, 500, 482)},
        };
        QList<QWidget *> stack;
        for (const auto &m : made) {
            stack.append(namedPanel(desk, m.name, m.place, QSize(200, 140)));
        }
        for (const QSize &size : sequence.sizes) {
            const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            SCOPED_TRACE(name.toStdString());
            const QRect area(QPoint(0, 0), size);
            holdPlacesForScreenChange(stack);
            setScreens({monitor(QStringLiteral("A"), area, area, 96, true)});
            desk.hubWidget()->setGeometry(area);
            // What runs before the fitting moves some of them its own way.
            for (QWidget *w : stack) {
                if (!area.contains(w->geometry())) {
                    w->move(40 + 28 * stack.indexOf(w), 40 + 28 * stack.indexOf(w));
                }
            }
            fitWindowsOnScreens(&desk, stack);
            paintStack(desk, size, QStringLiteral("screen-fit-round-trip-%1-%2").arg(&sequence - sequences).arg(name));
            QList<QWidget *> now;
            for (QObject *child : desk.hubWidget()->children()) {
                if (auto *w = qobject_cast<QWidget *>(child)) {
                    now.append(w);
                }
            }
            EXPECT_EQ(now, stack) << "the windows keep their order";
            const bool room = size.width() >= 1024;
            for (QWidget *w : stack) {
                EXPECT_TRUE(area.contains(w->geometry())) << w->objectName().toStdString();
                for (QWidget *above : windowsAbove(w)) {
                    for (const QRect &part : room ? keepClearPartsOf(w) + neverCoverPartsOf(w) : neverCoverPartsOf(w)) {
                        EXPECT_FALSE(above->geometry().intersects(part))
                            << above->objectName().toStdString() << " at " << fitRectText(above->geometry()).toStdString()
                            << " hides the title of " << w->objectName().toStdString() << " at "
                            << fitRectText(w->geometry()).toStdString();
                    }
                }
            }
            if (size == large.size()) {
                for (int i = 0; i < stack.size(); ++i) {
                    EXPECT_EQ(fitRectText(stack[i]->geometry()), fitRectText(made[i].place))
                        << made[i].name << " is back at its place and size";
                }
            }
        }
        setHostWindow(nullptr);
    }
}

namespace {

// A toolbox as the program's: a title strip and six tiles of 75 x 80 in rows
// as wide as the window leaves room for.
class TileRowsPanel : public QWidget, public IKeepClearParts {
public:
    using QWidget::QWidget;
    QVector<QRect> keepClearParts() const override { return QVector<QRect>{QRect(0, 0, width(), 30)} + neverCoverParts(); }
    QVector<QRect> neverCoverParts() const override
    {
        QVector<QRect> tiles;
        const int perRow = std::max(1, (width() - 2) / 75);
        for (int i = 0; i < 6; ++i) {
            tiles.append(QRect(1 + 75 * (i % perRow), 31 + 80 * (i / perRow), 75, 80) & rect());
        }
        return tiles;
    }
};

} // namespace

// The box, the note, the to-do, the toolbox, the weather and the news windows
// as the program opens them on a 1920x1080 screen (bottom of the stack
// first, each with the least size it has), through the screens a user goes
// through: after each change no window above the toolbox hides one of its
// tiles, nor any window's buttons and place to drag it by, wherever a place
// for it exists that hides none of them.
TEST_F(ScreenFitTest, AtEverySizeTheWindowsAboveTheToolboxLeaveItsTilesInSight)
{
    const QRect large(0, 0, 1920, 1080);
    setScreens({monitor(QStringLiteral("A"), large, large, 96, true)});
    PartsHub desk;
    setHostWindow(&desk);
    desk.hubWidget()->setGeometry(large);
    const struct {
        const char *name;
        QRect place;
        QSize least;
    } made[] = {
        {"box", QRect(110, 120, 640, 440), QSize(640, 200)},   {"note", QRect(790, 20, 460, 190), QSize(340, 140)},
        {"todo", QRect(790, 230, 460, 450), QSize(300, 300)},  {"toolbox", QRect(262, 568, 520, 420), QSize(320, 240)},
        {"weather", QRect(1529, 60, 350, 556), QSize(200, 160)}, {"news", QRect(1258, 598, 500, 482), QSize(500, 160)},
    };
    QList<QWidget *> stack;
    QWidget *toolbox = nullptr;
    for (const auto &m : made) {
        QWidget *w = QLatin1String(m.name) == QLatin1String("toolbox") ? new TileRowsPanel(desk.hubWidget())
                                                                         : new QWidget(desk.hubWidget());
        w->setObjectName(QString::fromLatin1(m.name));
        w->setGeometry(m.place);
        w->setMinimumSize(m.least);
        w->show();
        stack.append(w);
        if (QLatin1String(m.name) == QLatin1String("toolbox")) {
            toolbox = w;
        }
    }
    const QSize sizes[] = {{1024, 768}, {800, 600}, {1280, 720}, {1920, 1080}, {800, 600}, {1024, 768}};
    for (const QSize &size : sizes) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        const QRect area(QPoint(0, 0), size);
        // The desktop's items: a column at the left as tall as the screen lets them be.
        desk.items = {QRect(0, 0, 75, std::min(552, size.height()))};
        holdPlacesForScreenChange(stack);
        setScreens({monitor(QStringLiteral("A"), area, area, 96, true)});
        desk.hubWidget()->setGeometry(area);
        fitWindowsOnScreens(&desk, stack);
        paintStack(desk, size, QStringLiteral("screen-fit-tiles-") + name);
        for (QWidget *above : windowsAbove(toolbox)) {
            for (const QRect &tile : neverCoverPartsOf(toolbox)) {
                EXPECT_FALSE(above->geometry().intersects(tile))
                    << above->objectName().toStdString() << " at " << fitRectText(above->geometry()).toStdString()
                    << " hides the toolbox's tile or buttons at " << fitRectText(tile).toStdString();
            }
        }
        for (QWidget *w : stack) {
            EXPECT_TRUE(area.contains(w->geometry())) << w->objectName().toStdString();
            for (QWidget *above : windowsAbove(w)) {
                for (const QRect &part : titleHandlesOf(w)) {
                    EXPECT_FALSE(above->geometry().intersects(part))
                        << above->objectName().toStdString() << " hides the buttons of " << w->objectName().toStdString();
                }
            }
        }
    }
    setHostWindow(nullptr);
}

// The screen went from 1920x1080 to 1024x768 on a desktop full of items: the
// only cells they leave free are where the first box goes. The box placed
// after it lies over items rather than over that box's buttons and the place
// to drag it by (it stood wholly over it, at the same place, so that the
// first could no longer be reached and the boxes' places were never stored).
TEST_F(ScreenFitTest, OnADesktopFullOfItemsAWindowNeverComesToLieOverTheHandlesOfOneUnderIt)
{
    setScreens({monitor(QStringLiteral("A"), QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), 96, true)});
    FitHub desk;
    setHostWindow(&desk);
    desk.hubWidget()->setGeometry(0, 0, 1024, 767); // the desktop layer is a line shorter than the screen
    const QRect freeCells(384, 658, 640, 110);
    for (int x = 0; x + 75 <= 1024; x += 75) {
        for (int y = 0; y + 92 <= 768; y += 92) {
            if (!QRect(x, y, 75, 92).intersects(freeCells)) {
                desk.items.append(QRect(x, y, 75, 92));
            }
        }
    }
    QList<QWidget *> boxes;
    for (const QRect &before : {QRect(0, 440, 640, 360), QRect(785, 354, 640, 360)}) {
        auto *box = new QWidget(desk.hubWidget());
        box->setGeometry(before);
        box->setMinimumSize(640, 110); // a box's tabs keep it this wide
        box->show();
        boxes.append(box);
    }
    fitWindowsOnScreens(&desk, boxes);
    const QRect area(0, 0, 1024, 768);
    const QString places = fitRectText(boxes[0]->geometry()) + QStringLiteral(" ; ") + fitRectText(boxes[1]->geometry());
    SCOPED_TRACE(places.toStdString());
    for (QWidget *box : qAsConst(boxes)) {
        EXPECT_TRUE(area.contains(box->geometry()));
    }
    for (const QRect &handle : titleHandlesOf(boxes[0])) {
        EXPECT_FALSE(boxes[1]->geometry().intersects(handle)) << "over the lower box's " << fitRectText(handle).toStdString();
    }
    EXPECT_NE(boxes[0]->pos(), boxes[1]->pos());
}

// What the user does on a small screen stands when it grows back: a window
// dragged by its title stays where it was put, at the size it had before the
// small screen cut it; one let go partly off the small screen is brought onto
// it, and that place is the one that stands. The others come back to theirs.
TEST_F(ScreenFitTest, APlaceTheUserSetOnASmallScreenStandsWhenItGrowsBack)
{
    const struct {
        const char *why;
        QPoint by; // the drag on the 800x600 screen
    } cases[] = {
        {"dragged a few pixels", QPoint(-30, 12)},
        {"let go partly off the right edge", QPoint(200, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QRect large(0, 0, 1920, 1080);
        setScreens({monitor(QStringLiteral("A"), large, large, 96, true)});
        PartsHub desk;
        setHostWindow(&desk);
        desk.hubWidget()->setGeometry(large);
        QWidget *other = namedPanel(desk, "other", QRect(100, 600, 400, 300), QSize(200, 140));
        QWidget *todo = namedPanel(desk, "todo", QRect(790, 230, 420, 520), QSize(240, 200));
        const QList<QWidget *> stack{other, todo};
        changeTo(desk, QSize(800, 600), stack);
        ASSERT_LT(todo->height(), 520) << "the small screen cut it";
        const QRect cut = todo->geometry();
        beginPlaceGesture(todo);
        todo->move(cut.topLeft() + c.by);
        endPlaceGesture(todo, true, false);
        // Wholly on the small screen, by the least offset.
        const QPoint expected = fitRectInArea(QRect(cut.topLeft() + c.by, cut.size()), QRect(0, 0, 800, 600)).topLeft();
        EXPECT_EQ(fitRectText(todo->geometry()).toStdString(), fitRectText(QRect(expected, cut.size())).toStdString());
        EXPECT_TRUE(platform::windowPlacedByUser(todo));
        changeTo(desk, QSize(1920, 1080), stack);
        paintStack(desk, QSize(1920, 1080), QStringLiteral("screen-fit-user-place-%1").arg(&c - cases));
        EXPECT_EQ(fitRectText(todo->geometry()).toStdString(), fitRectText(QRect(expected, QSize(420, 520))).toStdString())
            << "where the user put it, at the size it had";
        EXPECT_EQ(fitRectText(other->geometry()).toStdString(), "100,600 400x300");
        setHostWindow(nullptr);
    }
}

// A window comes back to its place, but one the user put above it later
// lies over its title there: it moves clear of it where there is room (the
// other stays where the user put it); a window above one the user placed
// later moves clear of that one's title the same way.
TEST_F(ScreenFitTest, WhereTheUserPlacedAWindowLaterTheOthersKeepItsTitleAndTheirOwnClear)
{
    for (const bool userOnTop : {true, false}) {
        SCOPED_TRACE(userOnTop ? "the user's window above" : "the user's window below");
        const QRect large(0, 0, 1920, 1080);
        setScreens({monitor(QStringLiteral("A"), large, large, 96, true)});
        PartsHub desk;
        setHostWindow(&desk);
        desk.hubWidget()->setGeometry(large);
        QWidget *lower = namedPanel(desk, "lower", QRect(560, 240, 800, 600), QSize(300, 200));
        QWidget *upper = namedPanel(desk, "upper", QRect(1000, 500, 780, 500), QSize(300, 200));
        const QList<QWidget *> stack{lower, upper};
        QWidget *placed = userOnTop ? upper : lower;
        QWidget *back = userOnTop ? lower : upper;
        const QRect backPlace = back->geometry();
        changeTo(desk, QSize(800, 600), stack);
        // On the small screen the user puts one near the top left.
        beginPlaceGesture(placed);
        placed->move(20, 30);
        endPlaceGesture(placed, true, false);
        const QPoint userPlace = placed->pos();
        changeTo(desk, QSize(1920, 1080), stack);
        paintStack(desk, QSize(1920, 1080), QStringLiteral("screen-fit-placed-later-%1").arg(userOnTop ? "above" : "below"));
        EXPECT_EQ(placed->pos(), userPlace);
        EXPECT_EQ(back->size(), backPlace.size());
        for (const QRect &part : keepClearPartsOf(lower)) {
            EXPECT_FALSE(upper->geometry().intersects(part))
                << "upper at " << fitRectText(upper->geometry()).toStdString() << " over the title of lower at "
                << fitRectText(lower->geometry()).toStdString();
        }
        EXPECT_EQ(windowsAbove(lower), QList<QWidget *>{upper}) << "the order stays";
        setHostWindow(nullptr);
    }
}

// A window folded on a small screen stays as high as its title through the
// changes that follow, keeps the width the user gave it, and remembers the
// height it unfolds to; one held by a gesture is left where it is until let
// go, and then lies on the screen.
TEST_F(ScreenFitTest, AFoldedWindowKeepsItsTitleHeightAndAHeldOneIsLeftAlone)
{
    const QRect large(0, 0, 1920, 1080);
    setScreens({monitor(QStringLiteral("A"), large, large, 96, true)});
    PartsHub desk;
    setHostWindow(&desk);
    desk.hubWidget()->setGeometry(large);
    QWidget *weather = namedPanel(desk, "weather", QRect(1529, 60, 350, 700), QSize(140, 44));
    QWidget *box = namedPanel(desk, "box", QRect(560, 315, 800, 450), QSize(300, 110));
    const QList<QWidget *> stack{weather, box};
    changeTo(desk, QSize(800, 600), stack);
    ASSERT_LT(weather->height(), 700) << "the small screen cut it";
    const QRect before = weather->geometry();
    weather->resize(weather->width(), 44);
    noteFolded(weather, true, before);
    EXPECT_EQ(sizeGivenByUser(weather).height(), 700) << "the height it unfolds to";
    for (const QSize &size : {QSize(1024, 768), QSize(1920, 1080)}) {
        changeTo(desk, size, stack);
        EXPECT_EQ(weather->height(), 44) << size.width();
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(weather->geometry())) << size.width();
    }
    EXPECT_EQ(weather->width(), 350);
    EXPECT_EQ(sizeGivenByUser(weather).height(), 700);

    // Taken by its title, the box is left where the gesture has it while the
    // screen changes; let go, it lies wholly on the new screen.
    beginPlaceGesture(box);
    box->move(1500, 800);
    changeTo(desk, QSize(1280, 720), stack);
    EXPECT_EQ(box->pos(), QPoint(1500, 800));
    box->move(1520, 820);
    endPlaceGesture(box, true, false);
    EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(box->geometry())) << fitRectText(box->geometry()).toStdString();
    setHostWindow(nullptr);
}
