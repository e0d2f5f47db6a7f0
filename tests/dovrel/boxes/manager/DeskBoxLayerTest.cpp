/*
 * Checks that a DeskBoxLayer built on the fixture's hub exposes its manager's boxes by id, takes
 * files into a box and splits a tab off into a new box. The steps share one layer, so the first
 * box's id found at the start is the target of the later calls.
 */
#include "BoxWindowFixture.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/manager/DVBoxWinManager.h"
#include "dovrel/boxes/manager/DeskBoxLayer.h"

#include <gtest/gtest.h>

using DeskBoxLayerTest = BoxDataTest;

TEST_F(DeskBoxLayerTest, ListsItsBoxesAndAddsFilesToTheCurrentTabOfOne)
{
    DeskBoxLayer layer(hub());
    ASSERT_NE(layer.manager(), nullptr);
    const std::vector<std::string> ids = layer.boxIds();
    ASSERT_EQ(ids.size(), layer.manager()->boxes().size());
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), layer.manager()->boxes().front()->id());

    desktopFile(QStringLiteral("plan.txt"));
    desktopFile(QStringLiteral("list.txt"));
    const QStringList paths{desktopFolderPath() + QStringLiteral("/plan.txt"),
                            desktopFolderPath() + QStringLiteral("/list.txt")};
    // The result counts files added: 0 for an unknown id, 2 for the two paths here.
    EXPECT_EQ(layer.addFilesToBox("no such box", paths), 0);
    EXPECT_EQ(layer.addFilesToBox(ids.front(), paths), 2);
    QHash<QString, int> keys;
    // Keys are the full paths as passed in, not bare file names.
    layer.collectKeys(keys);
    EXPECT_TRUE(keys.contains(paths.at(0)));
    EXPECT_TRUE(keys.contains(paths.at(1)));

    // A tab dropped on the desktop becomes a box of its own; an unknown box splits nothing.
    IBoxTabSplit &split = layer;
    EXPECT_FALSE(split.splitTabToNewBox("no such box", 0, QPoint(400, 300)));
    const std::size_t before = layer.manager()->boxes().size();
    // Adding a tab first makes index 1 valid and leaves the source box a tab.
    layer.manager()->boxes().front()->addNewTab();
    EXPECT_TRUE(split.splitTabToNewBox(ids.front(), 1, QPoint(400, 300)));
    EXPECT_EQ(layer.manager()->boxes().size(), before + 1);
}
