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
    EXPECT_EQ(layer.addFilesToBox("no such box", paths), 0);
    EXPECT_EQ(layer.addFilesToBox(ids.front(), paths), 2);
    QHash<QString, int> keys;
    layer.collectKeys(keys);
    EXPECT_TRUE(keys.contains(paths.at(0)));
    EXPECT_TRUE(keys.contains(paths.at(1)));
}
