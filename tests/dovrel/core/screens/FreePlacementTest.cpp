#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "support/StubDesktopWindow.h"
#include "../FakeScreens.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

TEST(FreePlacementTest, KeepsAFreePreferredPlaceElseTakesTheNearestFreeOne)
{
    const QRect area(0, 0, 1000, 600);
    const QRect preferred(300, 200, 400, 200);
    const struct {
        const char *what;
        QVector<QRect> taken;
        QRect expected;
    } cases[] = {
        {"nothing there", {}, preferred},
        {"others elsewhere", {QRect(0, 0, 80, 600)}, preferred},
        // A column of items on the left does not push a centred window.
        {"a box under its middle: moved below the box", {QRect(350, 150, 300, 200)}, QRect(300, 350, 400, 200)},
        {"no room anywhere: the least covered place", {QRect(0, 0, 1000, 300), QRect(0, 320, 1000, 280)}, QRect()},
    };
    for (const auto &c : cases) {
        const QRect got = freePlacement(preferred, area, c.taken, 10);
        EXPECT_EQ(got.size(), preferred.size()) << c.what;
        if (!c.expected.isNull()) {
            EXPECT_EQ(got, c.expected) << c.what;
        }
        EXPECT_TRUE(area.contains(got)) << c.what;
        bool covered = false;
        for (const QRect &t : c.taken) {
            covered = covered || got.intersects(t);
        }
        if (QString::fromLatin1(c.what).startsWith(QLatin1String("no room"))) {
            // Only a band of 20 rows is free: the window straddles it, as little over the rest as can be.
            EXPECT_TRUE(covered);
            EXPECT_EQ(got.size(), preferred.size());
        } else {
            EXPECT_FALSE(covered) << c.what << " " << got.x() << "," << got.y();
        }
    }
    // The nearest free place: right of a box that covers the preferred spot.
    const QRect beside = freePlacement(preferred, area, {QRect(250, 150, 300, 300)}, 10);
    EXPECT_FALSE(beside.intersects(QRect(250, 150, 300, 300)));
    EXPECT_LE(std::abs(beside.x() - preferred.x()) + std::abs(beside.y() - preferred.y()), 400);
    // A window larger than the area keeps its place.
    EXPECT_EQ(freePlacement(QRect(0, 0, 1200, 100), area, {QRect(0, 0, 10, 10)}, 10), QRect(0, 0, 1200, 100));
    // A preferred place partly outside the area comes inside.
    EXPECT_TRUE(area.contains(freePlacement(QRect(900, 500, 200, 200), area, {}, 10)));
}

TEST(FreePlacementTest, WithoutADesktopWindowThePreferredPlaceStands)
{
    EXPECT_EQ(placeClearOfDesktop(QRect(1, 2, 3, 4), QRect(0, 0, 100, 100), nullptr), QRect(1, 2, 3, 4));
}

namespace {

// A desktop window with items and windows on it where the test says; what
// must stay in sight is the items and the windows' title strips.
class CrowdedHub : public dvtest::StubHostWithDesktop {
public:
    QVector<QRect> TakenRects(const QWidget *) const override { return items + windows; }
    QVector<QRect> WindowRects(const QWidget *) const override { return windows; }
    QVector<QRect> KeepClearRects(const QWidget *) const override { return items + titles; }
    QVector<QRect> items;
    QVector<QRect> windows;
    QVector<QRect> titles;
};

bool meetsAny(const QRect &r, const QVector<QRect> &rects)
{
    for (const QRect &o : rects) {
        if (r.intersects(o)) {
            return true;
        }
    }
    return false;
}

qint64 coveredBy(const QRect &r, const QVector<QRect> &rects)
{
    qint64 sum = 0;
    for (const QRect &o : rects) {
        const QRect both = r & o;
        sum += both.isEmpty() ? 0 : qint64(both.width()) * both.height();
    }
    return sum;
}

} // namespace

// Without room clear of everything, a window never goes over an item or a
// title strip while it can help it, and it takes an empty part of a panel
// before a busy one.
TEST(FreePlacementTest, WithoutRoomClearOfEverythingItemsAndTitlesStayInSight)
{
    CrowdedHub hub;
    setHostWindow(&hub);
    const QRect area(0, 0, 1000, 600);
    const QRect preferred(300, 200, 400, 200);
    // Items fill the left and the bottom; two panels fill the rest.
    hub.items = {QRect(0, 0, 200, 600), QRect(200, 450, 800, 150)};
    const QRect left(210, 0, 380, 440);
    const QRect right(600, 0, 400, 440);
    hub.windows = {left, right};
    hub.titles = {QRect(210, 0, 380, 30), QRect(600, 0, 400, 30)};
    const QRect place = placeClearOfDesktop(preferred, area, nullptr);
    EXPECT_TRUE(area.contains(place));
    EXPECT_EQ(place.size(), preferred.size());
    EXPECT_FALSE(meetsAny(place, hub.items)) << "over an item at " << place.x() << "," << place.y();
    EXPECT_FALSE(meetsAny(place, hub.titles)) << "over a title at " << place.x() << "," << place.y();

    // A panel's busy part counts against a place as much as an item would
    // not: of the two panels the window covers as little as it can.
    const QRect least = leastHidingPlacement(QRect(0, 0, 300, 200), QRect(0, 0, 1000, 600),
                                             {QRect(0, 0, 1000, 300), QRect(0, 320, 1000, 280)}, {}, 10);
    EXPECT_EQ(coveredBy(least, {QRect(0, 0, 1000, 300), QRect(0, 320, 1000, 280)}), 300 * 180)
        << "it straddles the free band " << least.x() << "," << least.y();

    // No room clear of the items and the titles either: the place that hides
    // the least of them.
    hub.items = {QRect(0, 0, 1000, 280), QRect(0, 320, 1000, 280)};
    const QRect cramped = placeClearOfDesktop(preferred, area, nullptr);
    EXPECT_TRUE(area.contains(cramped));
    EXPECT_EQ(cramped.size(), preferred.size());
    // It holds the whole free band (less the gap kept around the items).
    EXPECT_LE(coveredBy(cramped, hub.items), 400 * (200 - 24)) << cramped.y();
    setHostWindow(nullptr);
}

// A window placed while hidden looks for its place again when it is first
// shown: what opened in between is not covered.
TEST(FreePlacementTest, AWindowPlacedWhileHiddenTakesItsPlaceWhenFirstShown)
{
    CrowdedHub hub;
    setHostWindow(&hub);
    QWidget desk;
    desk.resize(1000, 600);
    desk.show();
    const QRect area(0, 0, 1000, 600);
    const QRect preferred(500, 100, 300, 300);
    QWidget later(&desk);
    later.setGeometry(placeClearOfDesktop(preferred, area, &later));
    EXPECT_EQ(later.geometry(), preferred) << "nothing there yet";
    // Another window opens where it would have gone, and it grows meanwhile.
    hub.windows = {QRect(450, 50, 400, 400)};
    hub.titles = {QRect(450, 50, 400, 30)};
    later.resize(300, 320);
    later.show();
    EXPECT_FALSE(later.geometry().intersects(hub.windows[0])) << later.x() << "," << later.y();
    EXPECT_EQ(later.size(), QSize(300, 320));
    EXPECT_TRUE(area.contains(later.geometry()));

    // One given a place of its own before it shows keeps it.
    QWidget stored(&desk);
    stored.setGeometry(placeClearOfDesktop(QRect(0, 0, 100, 100), area, &stored));
    stored.move(470, 80);
    stored.show();
    EXPECT_EQ(stored.pos(), QPoint(470, 80));
    // And a window shown a second time stays where it was.
    later.hide();
    const QPoint was = later.pos();
    later.show();
    EXPECT_EQ(later.pos(), was);
    setHostWindow(nullptr);
}

namespace {

// A desktop window that reports its item cells and its child windows as the
// program's does (hidden ones and the ones being settled take no room), and
// that has not settled until the test says so.
class SettlingHub : public dvtest::StubHostWithDesktop {
public:
    QVector<QRect> TakenRects(const QWidget *except) const override { return items + WindowRects(except); }
    QVector<QRect> WindowRects(const QWidget *except) const override
    {
        QVector<QRect> taken;
        for (QWidget *child : hub_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != except && !child->isHidden() && !isSettlingPlacement(child)) {
                taken.append(child->geometry());
            }
        }
        return taken;
    }
    bool firstPlacesSettled() const override { return settled; }
    QWidget *hub() const { return hub_; }

    QVector<QRect> items;
    bool settled = false;
};

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

TEST(FreePlacementTest, FirstPlacesTakenBeforeTheDesktopSettledAreSettledClearOfWhatCameLater)
{
    SettlingHub desk;
    setHostWindow(&desk);
    const QRect area(0, 0, 2000, 1100);
    // The box is there but its saved place is not in yet.
    auto *box = new QWidget(desk.hub());
    box->setGeometry(40, 40, 200, 200);
    box->show(); // shown on the hub, which itself is not on screen
    // Three windows take their first places on an empty desktop, each clear of
    // the ones before it, near the top right.
    const struct {
        const char *name;
        QRect preferred;
    } opened[] = {
        {"todo", QRect(1000, 200, 420, 520)},
        {"weather", QRect(1210, 60, 350, 556)},
        {"news", QRect(1260, 520, 500, 330)},
    };
    std::vector<QWidget *> windows;
    for (const auto &o : opened) {
        auto *w = new QWidget(desk.hub());
        w->setObjectName(QLatin1String(o.name));
        w->setGeometry(placeClearOfDesktop(o.preferred, area, w));
        w->show();
        EXPECT_TRUE(hasProvisionalPlacement(w)) << o.name;
        windows.push_back(w);
    }
    // One more, which the user then drags away: its place is the user's.
    auto *dragged = new QWidget(desk.hub());
    dragged->setGeometry(placeClearOfDesktop(QRect(100, 600, 300, 200), area, dragged));
    dragged->show();
    dragged->move(700, 700);
    // A window that got a stored place after its provisional one keeps it.
    auto *stored = new QWidget(desk.hub());
    stored->setGeometry(placeClearOfDesktop(QRect(100, 300, 200, 100), area, stored));
    stored->show();
    forgetProvisionalPlacement(stored);

    // Then the desktop settles: two columns of items, the box at its saved
    // place under the windows, and the weather window grows (its quake rows).
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 8; ++row) {
            desk.items.append(QRect(10 + column * 100, 10 + row * 110, 90, 100));
        }
    }
    box->setGeometry(1050, 150, 400, 450);
    windows[1]->resize(350, 620);
    desk.settled = true;
    QList<QWidget *> all{box};
    for (QWidget *w : windows) {
        all.append(w);
    }
    all << dragged << stored;
    const QRect storedPlace = stored->geometry();
    settleFirstPlacements(all);

    EXPECT_EQ(dragged->pos(), QPoint(700, 700)) << "the user's place stands";
    EXPECT_EQ(stored->geometry(), storedPlace);
    EXPECT_EQ(windows[1]->size(), QSize(350, 620)) << "settled at its size now";
    QVector<QRect> others = desk.items;
    others << box->geometry() << dragged->geometry() << stored->geometry();
    for (size_t i = 0; i < windows.size(); ++i) {
        const QRect r = windows[i]->geometry();
        SCOPED_TRACE(windows[i]->objectName().toStdString() + " at " + rectText(r).toStdString());
        EXPECT_FALSE(hasProvisionalPlacement(windows[i]));
        EXPECT_TRUE(area.contains(r));
        for (const QRect &o : others) {
            EXPECT_FALSE(r.intersects(o)) << rectText(o).toStdString();
        }
        for (size_t j = 0; j < windows.size(); ++j) {
            if (j == i) {
                continue;
            }
            EXPECT_FALSE(r.intersects(windows[j]->geometry())) << windows[j]->objectName().toStdString();
        }
    }
    // Settled, a first place is final at once.
    auto *late = new QWidget(desk.hub());
    late->setGeometry(placeClearOfDesktop(QRect(300, 100, 100, 100), area, late));
    EXPECT_FALSE(hasProvisionalPlacement(late));
    setHostWindow(nullptr);
}

namespace {

// A desktop window that reports its child windows as the program's does, and
// a title strip 30 pixels high on each as what must stay in sight.
class TitledHub : public dvtest::StubHostWithDesktop {
public:
    QVector<QRect> TakenRects(const QWidget *except) const override { return items + WindowRects(except); }
    QVector<QRect> WindowRects(const QWidget *except) const override
    {
        QVector<QRect> taken;
        for (QWidget *child : hub_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != except && child->isVisible()) {
                taken.append(child->geometry());
            }
        }
        return taken;
    }
    QVector<QRect> KeepClearRects(const QWidget *except) const override
    {
        QVector<QRect> keep = items;
        for (const QRect &r : WindowRects(except)) {
            keep.append(QRect(r.topLeft(), QSize(r.width(), 30)));
        }
        return keep;
    }
    bool firstPlacesSettled() const override { return settled; }
    QWidget *hub() const { return hub_; }

    QVector<QRect> items;
    bool settled = true;
};

QRect titleOf(const QWidget &w)
{
    return QRect(w.pos(), QSize(w.width(), 30));
}

// One 1200 x 800 screen, all of it work area.
class ShowPlacementTest : public screentest::FakeScreensTest {
protected:
    void SetUp() override
    {
        FakeScreensTest::SetUp();
        setScreens({screentest::monitor(QStringLiteral("B"), QRect(0, 0, 1200, 800), QRect(0, 0, 1200, 800), 96, true)});
    }
};

} // namespace

// A window shown again at its old place after the user moved another window
// there moves off that window's title; the user's own moves stand.
TEST_F(ShowPlacementTest, AWindowShownAgainOverAnotherWindowsTitleMovesOffIt)
{
    TitledHub desk;
    setHostWindow(&desk);
    desk.hub()->setGeometry(0, 0, 1200, 800);
    desk.hub()->parentWidget()->resize(1200, 800);
    desk.hub()->parentWidget()->show();
    desk.items = {QRect(0, 0, 90, 700)}; // a column of icons
    QWidget todo(desk.hub());
    keepClearWhenShown(&todo, ShowPlacement::Floating);
    todo.setGeometry(300, 100, 300, 400);
    QWidget news(desk.hub());
    keepClearWhenShown(&news, ShowPlacement::Floating);
    news.setGeometry(700, 100, 350, 350);
    todo.show();
    news.show();
    EXPECT_EQ(todo.pos(), QPoint(300, 100)) << "nothing under it";
    EXPECT_EQ(news.pos(), QPoint(700, 100));

    // Closed; the user drags the news window onto its place; opened again.
    todo.hide();
    news.move(300, 120);
    todo.show();
    EXPECT_EQ(news.pos(), QPoint(300, 120)) << "where the user put it";
    SCOPED_TRACE(rectText(todo.geometry()).toStdString());
    EXPECT_FALSE(todo.geometry().intersects(titleOf(news)));
    EXPECT_FALSE(todo.geometry().intersects(news.geometry())) << "there is room clear of it";
    EXPECT_FALSE(todo.geometry().intersects(desk.items[0]));
    EXPECT_TRUE(desk.hub()->rect().contains(todo.geometry()));
    EXPECT_EQ(todo.size(), QSize(300, 400));
    // The nearest clear place: right beside the news window.
    EXPECT_LE(std::abs(todo.x() - news.geometry().right()), 20);

    // The user drags it over the news window's title: it stays there, also
    // when only the desktop window hides and shows again.
    todo.move(320, 110);
    desk.hub()->hide();
    desk.hub()->show();
    EXPECT_EQ(todo.pos(), QPoint(320, 110));
    EXPECT_EQ(news.pos(), QPoint(300, 120));

    // Before the desktop settles, the places the start restores stand.
    todo.hide();
    desk.settled = false;
    todo.show();
    EXPECT_EQ(todo.pos(), QPoint(320, 110));
    desk.settled = true;

    // No room clear of everything: it hides no title and no icon.
    todo.hide();
    QWidget wide(desk.hub());
    wide.setGeometry(90, 0, 1110, 480);
    wide.show();
    news.hide();
    todo.move(400, 10);
    todo.show();
    SCOPED_TRACE(rectText(todo.geometry()).toStdString());
    EXPECT_FALSE(todo.geometry().intersects(titleOf(wide)));
    EXPECT_FALSE(todo.geometry().intersects(desk.items[0]));
    EXPECT_TRUE(desk.hub()->rect().contains(todo.geometry()));
    setHostWindow(nullptr);
}

// A tool window of its own (global coordinates) opens beside a window's title
// instead of over it, before the desktop settles too.
TEST_F(ShowPlacementTest, AToolWindowOpensClearOfTheTitlesOnTheDesktop)
{
    TitledHub desk;
    desk.settled = false;
    setHostWindow(&desk);
    desk.hub()->setGeometry(0, 0, 1200, 800);
    desk.hub()->parentWidget()->resize(1200, 800);
    desk.hub()->parentWidget()->show();
    QWidget news(desk.hub());
    news.setGeometry(350, 250, 500, 400);
    news.show();
    QWidget tool(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    keepClearWhenShown(&tool, ShowPlacement::Tool);
    tool.setGeometry(410, 200, 380, 270); // centred, over the news window's title
    tool.show();
    const QRect global(tool.geometry());
    SCOPED_TRACE(rectText(global).toStdString());
    EXPECT_FALSE(global.intersects(titleOf(news)));
    EXPECT_EQ(global.size(), QSize(380, 270));
    EXPECT_EQ(clearToolPlace(global, &tool), global) << "where it went is clear";
    setHostWindow(nullptr);
}

namespace {

// The desktop as the desktop window reports it to a window opening: items,
// the windows open (their bodies), their title strips and the toolbox's
// tiles.
class OpenWindowsHub : public dvtest::StubHostWithDesktop {
public:
    QVector<QRect> TakenRects(const QWidget *) const override { return items + windows; }
    QVector<QRect> WindowRects(const QWidget *) const override { return windows; }
    QVector<QRect> KeepClearRects(const QWidget *) const override { return items + titles + tiles; }
    QVector<QRect> NeverCoverRects(const QWidget *) const override { return items + tiles; }
    QVector<QRect> items;
    QVector<QRect> windows;
    QVector<QRect> titles;
    QVector<QRect> tiles;
};

// What the windows keep between each other (the placement's own gap).
constexpr int kGapBetween = 8;

QVector<QRect> grown(const QVector<QRect> &rects)
{
    QVector<QRect> out;
    for (const QRect &r : rects) {
        out.append(r.adjusted(-kGapBetween, -kGapBetween, kGapBetween, kGapBetween));
    }
    return out;
}

// The least any place of `size` inside `area` covers of `rects`, tried at
// every pixel (among the places that cover no more than `atMost` of
// `first`, when given).
qint64 leastCoverAnywhere(const QSize &size, const QRect &area, const QVector<QRect> &rects,
                          const QVector<QRect> &first = {}, qint64 atMost = -1)
{
    qint64 least = std::numeric_limits<qint64>::max();
    for (int y = area.top(); y + size.height() - 1 <= area.bottom(); ++y) {
        for (int x = area.left(); x + size.width() - 1 <= area.right(); ++x) {
            const QRect r(QPoint(x, y), size);
            if (atMost >= 0 && coveredBy(r, first) > atMost) {
                continue;
            }
            least = std::min(least, coveredBy(r, rects));
            if (least == 0) {
                return 0;
            }
        }
    }
    return least;
}

struct OpenWindow {
    QRect body;
    int title;                // height of its title strip
    QVector<QRect> tilesInIt; // the toolbox's tiles
};

// A toolbox of 520 x 420 (scaled) at `topLeft` with its five tiles in a row under the title.
OpenWindow toolboxAt(const QPoint &topLeft, double s)
{
    OpenWindow w{QRect(topLeft, QSize(int(520 * s), int(420 * s))), int(30 * s), {}};
    for (int i = 0; i < 5; ++i) {
        w.tilesInIt.append(QRect(topLeft + QPoint(int((14 + 100 * i) * s), int(44 * s)), QSize(int(86 * s), int(104 * s))));
    }
    return w;
}

OpenWindow titled(const QRect &body, double s)
{
    return {body, int(30 * s), {}};
}

} // namespace

// A window opened later (from the toolbox) on each screen: clear of every open
// window and item where the screen has room; where it has none, over no item
// and no tile, over as little of the titles as can be, then of the bodies.
TEST(FreePlacementTest, AWindowOpenedLaterTakesFreeRoomElseTheLeastHidingPlace)
{
    const struct {
        const char *what;
        QRect area;                  // the work area
        double s;                    // the screen's scale
        QVector<QRect> items;        // icon cells
        QVector<OpenWindow> windows; // open already
        QRect preferred;             // where the new window would go by itself
    } rows[] = {
        // The weather window's own place (top right) is taken by the to-do
        // window; the left of the toolbox is free.
        {"1920x1080 weather after the to-do window",
         QRect(0, 0, 1920, 1040),
         1.0,
         {QRect(0, 0, 90, 700), QRect(90, 0, 90, 700)},
         {toolboxAt(QPoint(700, 310), 1.0), titled(QRect(1520, 60, 360, 520), 1.0)},
         QRect(1530, 60, 350, 620)},
        // The news window after the toolbox, the to-do and the weather windows.
        {"1920x1080 news after three windows",
         QRect(0, 0, 1920, 1040),
         1.0,
         {QRect(0, 0, 90, 700), QRect(90, 0, 90, 700)},
         {toolboxAt(QPoint(700, 310), 1.0), titled(QRect(1520, 60, 360, 520), 1.0),
          titled(QRect(1140, 60, 350, 620), 1.0)},
         QRect(1480, 60, 400, 600)},
        // 1024 x 768: no room anywhere for the news window; the toolbox's tiles,
        // the items and the titles stay in sight, bodies are covered.
        {"1024x768 news over a full desktop",
         QRect(0, 0, 1024, 728),
         1.0,
         {QRect(0, 0, 90, 640)},
         {toolboxAt(QPoint(252, 154), 1.0), titled(QRect(640, 20, 360, 500), 1.0),
          titled(QRect(660, 100, 350, 620), 1.0), titled(QRect(100, 460, 300, 250), 1.0)},
         QRect(584, 60, 400, 600)},
        // 1024 x 768: every place covers either the toolbox's tiles (and its
        // title) or two titles of the windows stacked on the right: the titles,
        // never a tile, although they hide more.
        {"1024x768 two titles before a tile",
         QRect(0, 0, 1024, 728),
         1.0,
         {},
         {toolboxAt(QPoint(0, 300), 1.0), titled(QRect(540, 0, 484, 140), 1.0), titled(QRect(540, 144, 484, 140), 1.0),
          titled(QRect(540, 288, 484, 140), 1.0), titled(QRect(540, 432, 484, 140), 1.0),
          titled(QRect(540, 576, 484, 140), 1.0)},
         QRect(0, 0, 500, 350)},
        // 1024 x 768, the weather window after the toolbox and the to-do window.
        {"1024x768 weather after the to-do window",
         QRect(0, 0, 1024, 728),
         1.0,
         {QRect(0, 0, 90, 640)},
         {toolboxAt(QPoint(252, 154), 1.0), titled(QRect(640, 20, 360, 500), 1.0)},
         QRect(634, 60, 350, 620)},
        // 2880 x 1620 at 150 %: room beside the toolbox.
        {"2880x1620 at 1.5 news after three windows",
         QRect(0, 0, 2880, 1560),
         1.5,
         {QRect(0, 0, 135, 1050), QRect(135, 0, 135, 1050)},
         {toolboxAt(QPoint(1050, 465), 1.5), titled(QRect(2280, 90, 540, 780), 1.5),
          titled(QRect(1710, 90, 525, 930), 1.5)},
         QRect(2220, 90, 600, 900)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        OpenWindowsHub hub;
        setHostWindow(&hub);
        hub.items = row.items;
        for (const OpenWindow &w : row.windows) {
            hub.windows.append(w.body);
            hub.titles.append(QRect(w.body.topLeft(), QSize(w.body.width(), w.title)));
            hub.tiles += w.tilesInIt;
        }
        const QRect place = placeClearOfDesktop(row.preferred, row.area, nullptr);
        EXPECT_EQ(place.size(), row.preferred.size());
        EXPECT_TRUE(row.area.contains(place)) << rectText(place).toStdString();
        const QVector<QRect> taken = grown(hub.items + hub.windows);
        // Items, tiles and titles as they show: the small gap kept around
        // them where there is room never costs one of them.
        const QVector<QRect> never = hub.items + hub.tiles;
        const QVector<QRect> keep = hub.items + hub.titles + hub.tiles;
        if (leastCoverAnywhere(place.size(), row.area, taken) == 0) {
            EXPECT_EQ(coveredBy(place, taken), 0) << "room is left, yet it covers a window at "
                                                  << rectText(place).toStdString();
            continue;
        }
        const qint64 leastNever = leastCoverAnywhere(place.size(), row.area, never);
        EXPECT_EQ(coveredBy(place, never), leastNever)
            << "it covers an item or a tile at " << rectText(place).toStdString();
        const qint64 leastKeep = leastCoverAnywhere(place.size(), row.area, keep, never, leastNever);
        EXPECT_EQ(coveredBy(place, keep), leastKeep) << "it covers a title at " << rectText(place).toStdString();
        setHostWindow(nullptr);
    }
    setHostWindow(nullptr);
}

// A window that grows by itself (more rows came in) moves off the window it
// would now cover where there is room; one that covered it before it grew,
// as the user left it, stays.
TEST_F(ShowPlacementTest, AWindowThatGrowsByItselfKeepsClearOfTheOthers)
{
    TitledHub desk;
    setHostWindow(&desk);
    desk.hub()->setGeometry(0, 0, 1200, 800);
    desk.hub()->parentWidget()->resize(1200, 800);
    desk.hub()->parentWidget()->show();
    QWidget toolbox(desk.hub());
    toolbox.setGeometry(300, 420, 520, 360);
    toolbox.show();
    QWidget weather(desk.hub());
    weather.setGeometry(380, 20, 350, 380); // just above the toolbox
    weather.show();
    ASSERT_FALSE(weather.geometry().intersects(toolbox.geometry()));

    const QRect before = weather.geometry();
    weather.resize(350, 444); // three rows more: its bottom now reaches into the toolbox
    keepClearAfterGrowing(&weather, before);
    SCOPED_TRACE(rectText(weather.geometry()).toStdString());
    EXPECT_EQ(weather.size(), QSize(350, 444));
    EXPECT_FALSE(weather.geometry().intersects(toolbox.geometry())) << "room is left beside the toolbox";
    EXPECT_TRUE(desk.hub()->rect().contains(weather.geometry()));

    // Left by the user over the toolbox's body: growing there moves nothing.
    weather.setGeometry(400, 500, 350, 200);
    const QRect over = weather.geometry();
    weather.resize(350, 240);
    keepClearAfterGrowing(&weather, over);
    EXPECT_EQ(weather.pos(), over.topLeft());
    setHostWindow(nullptr);
}

namespace {

// A panel with a title of its own and no buttons in it.
class ButtonlessPanel : public QWidget, public IKeepClearParts {
public:
    using QWidget::QWidget;
    QVector<QRect> keepClearParts() const override { return {QRect(0, 0, width(), 36)}; }
    bool hasTitleButtons() const override { return false; }
};

} // namespace

// The right end of a window's title strip holds its close button: another
// window covers it only where it cannot help it, as it would an item.
TEST(FreePlacementTest, TheButtonsAtTheRightOfATitleAreNeverCovered)
{
    QWidget hub;
    auto *todo = new QWidget(&hub);
    todo->setGeometry(563, 230, 460, 450);
    const QRect title = keepClearPartsOf(todo).value(0);
    const QVector<QRect> never = neverCoverPartsOf(todo);
    ASSERT_EQ(never.size(), 1);
    const QRect corner = never.first();
    EXPECT_TRUE(title.contains(corner)) << rectText(corner).toStdString();
    EXPECT_EQ(corner.topRight(), title.topRight()) << "the close button is at the title's right end";
    EXPECT_GE(corner.width(), 3 * corner.height()) << "room for the window's few buttons";
    EXPECT_LE(corner.width(), todo->width() / 2);

    auto *box = new ButtonlessPanel(&hub);
    box->setGeometry(110, 120, 640, 440);
    EXPECT_TRUE(neverCoverPartsOf(box).isEmpty()) << "a box's title shows no buttons";
}

// On a small screen full of windows, a window that opens where every place at
// its size hides an item, a title, a close button or a tile is made smaller
// until it finds a place that hides none of them; where a smaller size finds
// none either, it keeps its size and the least hiding place.
TEST(FreePlacementTest, AWindowWithoutRoomAtItsSizeOpensSmallerRatherThanHideATitleOrATile)
{
    const struct {
        const char *what;
        QRect area;
        QVector<QRect> items;
        QVector<OpenWindow> windows;
        QRect preferred;
        QSize least;
        bool smaller; // a smaller size finds a clear place
    } rows[] = {
        {"800x600 weather after the box, the toolbox and the to-do", QRect(0, 0, 800, 600), {QRect(0, 0, 75, 460)},
         {titled(QRect(110, 20, 640, 300), 1.0), toolboxAt(QPoint(83, 340), 1.0), titled(QRect(420, 150, 380, 200), 1.0)},
         QRect(450, 0, 350, 600), QSize(200, 160), true},
        {"1024x768 news after three windows", QRect(0, 0, 1024, 768), {QRect(0, 0, 75, 640)},
         {toolboxAt(QPoint(83, 347), 1.0), titled(QRect(563, 230, 460, 450), 1.0), titled(QRect(709, 268, 315, 500), 1.0)},
         QRect(524, 286, 500, 482), QSize(240, 200), true},
        {"a window that cannot be smaller keeps its size", QRect(0, 0, 800, 600), {QRect(0, 0, 75, 460)},
         {toolboxAt(QPoint(83, 340), 1.0), titled(QRect(420, 150, 380, 200), 1.0)}, QRect(450, 0, 350, 600),
         QSize(350, 600), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        OpenWindowsHub hub;
        setHostWindow(&hub);
        hub.items = row.items;
        for (const OpenWindow &w : row.windows) {
            hub.windows.append(w.body);
            hub.titles.append(QRect(w.body.topLeft(), QSize(w.body.width(), w.title)));
            hub.tiles += w.tilesInIt;
        }
        QWidget window;
        window.setMinimumSize(row.least);
        window.resize(row.preferred.size());
        const QRect place = placeClearOfDesktop(row.preferred, row.area, &window);
        EXPECT_TRUE(row.area.contains(place)) << rectText(place).toStdString();
        const QVector<QRect> keep = hub.items + hub.titles + hub.tiles;
        if (row.smaller) {
            EXPECT_LT(place.width(), row.preferred.width()) << rectText(place).toStdString();
            EXPECT_GE(place.width(), row.least.width());
            EXPECT_GE(place.height(), row.least.height());
            EXPECT_EQ(coveredBy(place, keep), 0) << "it hides a title, a tile or an item at "
                                                 << rectText(place).toStdString();
        } else {
            EXPECT_EQ(place.size(), row.preferred.size());
        }
        setHostWindow(nullptr);
    }
    setHostWindow(nullptr);
}

namespace {

// A desktop window whose toolbox shows a row of tiles that nothing may cover.
class TiledHub : public TitledHub {
public:
    QVector<QRect> NeverCoverRects(const QWidget *) const override { return items + tiles; }
    QVector<QRect> KeepClearRects(const QWidget *except) const override
    {
        return TitledHub::KeepClearRects(except) + tiles;
    }
    QVector<QRect> tiles;
};

} // namespace

// A window the toolbox brings up again where it stood comes up over the
// toolbox's tiles: it moves off them, smaller where the screen has no room
// for it at its size; one that hides nothing stays where it is.
TEST_F(ShowPlacementTest, AWindowRaisedOverTheToolboxTilesMovesOffThem)
{
    const struct {
        const char *what;
        QRect screen;
        QRect raised; // where the window stood when it came up
        bool moves;
        bool smaller;
    } rows[] = {
        {"room beside the toolbox", QRect(0, 0, 1200, 800), QRect(300, 100, 400, 300), true, false},
        {"800x600: no room at its size", QRect(0, 0, 800, 600), QRect(300, 150, 460, 450), true, true},
        {"clear of the tiles already", QRect(0, 0, 1200, 800), QRect(700, 400, 400, 300), false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        setScreens({screentest::monitor(QStringLiteral("B"), row.screen, row.screen, 96, true)});
        TiledHub desk;
        setHostWindow(&desk);
        desk.hub()->setGeometry(row.screen);
        desk.hub()->window()->show();
        desk.items = {QRect(0, 0, 75, 400)};
        auto *toolbox = new QWidget(desk.hub());
        toolbox->setGeometry(83, 120, 520, 420);
        desk.tiles = {QRect(95, 160, 450, 80)};
        auto *raised = new QWidget(desk.hub());
        raised->setMinimumSize(240, 160);
        raised->setGeometry(row.raised);
        toolbox->show();
        raised->show();
        raised->raise();
        EXPECT_EQ(keepClearWhenRaised(raised), row.moves);
        const QRect now = raised->geometry();
        EXPECT_TRUE(row.screen.contains(now)) << rectText(now).toStdString();
        if (row.moves) {
            EXPECT_FALSE(now.intersects(desk.tiles.front())) << "over the tiles at " << rectText(now).toStdString();
            EXPECT_FALSE(now.intersects(titleOf(*toolbox))) << "over the toolbox's title at "
                                                            << rectText(now).toStdString();
            for (const QRect &item : desk.items) {
                EXPECT_FALSE(now.intersects(item)) << "over an item at " << rectText(now).toStdString();
            }
        } else {
            EXPECT_EQ(now, row.raised);
        }
        EXPECT_EQ(now.width() < row.raised.width(), row.smaller) << rectText(now).toStdString();
        setHostWindow(nullptr);
    }
}
