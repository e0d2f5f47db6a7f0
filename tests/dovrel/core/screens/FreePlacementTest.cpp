#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "support/StubDesktopWindow.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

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

// A desktop window with items and windows on it where the test says.
class CrowdedHub : public dvtest::StubHostWithDesktop {
public:
    QVector<QRect> TakenRects(const QWidget *) const override { return items + windows; }
    QVector<QRect> WindowRects(const QWidget *) const override { return windows; }
    QVector<QRect> items;
    QVector<QRect> windows;
};

} // namespace

TEST(FreePlacementTest, WithoutRoomClearOfEverythingTheWindowsAreAvoidedBeforeTheItems)
{
    CrowdedHub hub;
    setHostWindow(&hub);
    const QRect area(0, 0, 1000, 600);
    const QRect preferred(300, 200, 400, 200);
    const QRect toolbox(350, 150, 300, 200);
    // Items all around the toolbox, two deep (grid and box cells): no place
    // is clear of them, and by covered area alone the toolbox's place wins.
    for (int layer = 0; layer < 2; ++layer) {
        hub.items += {QRect(0, 0, 1000, 150), QRect(0, 350, 1000, 250), QRect(0, 150, 350, 200),
                      QRect(650, 150, 350, 200)};
    }
    hub.windows = {toolbox};
    const QRect besideToolbox = placeClearOfDesktop(preferred, area, nullptr);
    EXPECT_TRUE(area.contains(besideToolbox));
    EXPECT_EQ(besideToolbox.size(), preferred.size());
    EXPECT_FALSE(besideToolbox.intersects(toolbox)) << besideToolbox.x() << "," << besideToolbox.y();

    // No room beside the windows either: the place that covers the least.
    hub.windows = {QRect(0, 0, 1000, 280), QRect(0, 320, 1000, 280)};
    const QRect least = placeClearOfDesktop(preferred, area, nullptr);
    EXPECT_TRUE(area.contains(least));
    EXPECT_EQ(least.size(), preferred.size());
    setHostWindow(nullptr);
}
