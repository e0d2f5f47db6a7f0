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


