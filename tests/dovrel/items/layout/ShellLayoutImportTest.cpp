/*
 * Checks how the desktop layout held by a shell view is copied into a JSDeskNode. The fixture
 * supplies the primary screen, the data folder and the view, and importExplorerDesktopLayout reads
 * them when it is called, so a test has to prepare them first. The result is appended to the node,
 * which is why the tests look at values set beforehand as well as at the new screen.
 */
#include "dovrel/items/layout/ShellLayoutImport.h"

#include "ItemsTestSources.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "dovrel/items/layout/LayoutDocuments.h"

#include <gtest/gtest.h>

namespace {

using ShellLayoutImportTest = ItemsSourcesTest;

TEST_F(ShellLayoutImportTest, AppendsOneScreenFromTheShellView)
{
    setPrimary(QRect(0, 0, 2560, 1440), 1.5);
    // Metrics measured at 1.0 that agree with the shell's spacing at 1.5.
    ASSERT_TRUE(dvtest::writeFile(dataDir + "/sysinfo(0_0_2560_1440).json",
                                  "{\"data\":[{\"h\":70,\"icon_size\":32,\"w\":60},{\"h\":90,\"icon_size\":48,\"w\":75},"
                                  "{\"h\":150,\"icon_size\":96,\"w\":130}],\"info\":{\"scale\":1,\"timeStamp\":1}}"));
    auto v = makeView();
    // The 48-pixel row above has w 75 and h 90; at scale 1.5 that is 112.5 by 135, which agrees
    // with 113 by 135 once rounded.
    v->spacing = {{48, QSize(113, 135)}};
    v->items = {{QPoint(10, 20), "/home/me/Desktop/a.txt", "a.txt"},
                {QPoint(10, 160), "", "此电脑"},
                {QPoint(10, 300), "/home/me/Desktop/in-box.txt", "in-box.txt"},
                {QPoint(10, 440), "", "Recycle Bin"}};

    JSDeskNode desk;
    desk.viewType = 32;
    desk.sortType = 2;
    // One blank screen is there already, so the imported one must land at index 1.
    desk.screens.resize(1);
    // The key is the path for a file and the name for an item without one; both are left out,
    // whether the value is 1 or 2.
    const QMap<QString, int> skip{{"/home/me/Desktop/in-box.txt", 1}, {"Recycle Bin", 2}};
    ASSERT_TRUE(importExplorerDesktopLayout(&desk, &skip));

    EXPECT_EQ(desk.viewType, 48);
    EXPECT_EQ(desk.sortType, 2);
    ASSERT_EQ(desk.screens.size(), 2u);
    const JSScreenNode &s = desk.screens[1];
    EXPECT_EQ(s.screen.monitorRect, QRect(0, 0, 2560, 1440));
    EXPECT_TRUE(s.screen.primary);
    EXPECT_EQ(s.screen.deviceId, "MON-1");
    EXPECT_EQ(s.itemSize, QSize(113, 135));
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].path, "/home/me/Desktop/a.txt");
    EXPECT_EQ(s.items[0].pos, QPoint(10, 20));
    EXPECT_EQ(s.items[1].name, "此电脑");
    EXPECT_TRUE(s.items[1].color.isEmpty());
    EXPECT_TRUE(desk.keyTable.isEmpty());

    // Without a list of keys to leave out every item comes over.
    JSDeskNode all;
    ASSERT_TRUE(importExplorerDesktopLayout(&all));
    EXPECT_EQ(all.screens.at(0).items.size(), 4u);
}

TEST_F(ShellLayoutImportTest, NoShellViewMeansNoImport)
{
    JSDeskNode desk;
    EXPECT_FALSE(importExplorerDesktopLayout(&desk));
    EXPECT_TRUE(desk.screens.empty());
    EXPECT_FALSE(importExplorerDesktopLayout(nullptr));
}

TEST_F(ShellLayoutImportTest, NoPrimaryScreenKeepsANewScreenRecord)
{
    // Without setPrimary the items still come over, into a record whose monitor rectangle is null.
    auto v = makeView();
    v->iconSize = 96;
    v->items = {{QPoint(1, 1), "/x", "x"}};
    JSDeskNode desk;
    ASSERT_TRUE(importExplorerDesktopLayout(&desk));
    ASSERT_EQ(desk.screens.size(), 1u);
    EXPECT_TRUE(desk.screens[0].screen.monitorRect.isNull());
    EXPECT_FALSE(desk.screens[0].screen.primary);
    // No spacing to measure: the cell with room for the icon and its name.
    EXPECT_EQ(desk.screens[0].itemSize, deskCellForIconSize(96, 1.0));
    EXPECT_EQ(desk.viewType, 96);
}

} // namespace
