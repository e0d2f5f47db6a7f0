// The box layer inside the real desktop window: tidying the desktop's items
// into a box, the layer's diagnostics answers and the boxes' calls on the hub.
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/DVBoxShadow.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/manager/DeskBoxLayer.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/desktop/HubSeams.h"
#include "dovrel/items/grid/DeskItemManager.h"

#include <gtest/gtest.h>

namespace {

class DeskBoxLayerHubTest : public BoxDataTest {
protected:
    void SetUp() override
    {
        BoxDataTest::SetUp();
        deskWindowAlive = false;
    }
    void TearDown() override
    {
        setHostWindow(nullptr);
        host.reset();
        setDeskBoxLayerFactory(nullptr);
        BoxDataTest::TearDown();
    }
    // The real host and hub over the desktop folder, its items loaded.
    DVDesktopWindow *startHub(const QStringList &paths)
    {
        DVBackgroundWindow::resetProcessStateForTest();
        installDesktopHost();
        installDesktopHub();
        installDeskBoxLayer();
        host.reset(createHostWindow());
        setHostWindow(host.get());
        auto *desk = dynamic_cast<DVDesktopWindow *>(desktopWindow());
        if (!desk) {
            return nullptr;
        }
        host->widget()->show();
        const bool loaded = waitFor([&] {
            const std::shared_ptr<DeskItemManager> items = desk->items();
            return items && std::all_of(paths.cbegin(), paths.cend(),
                                        [&](const QString &p) { return items->keyIndex.contains(p); });
        });
        return loaded ? desk : nullptr;
    }
    DVBoxWinManager *boxManagerOf(DVDesktopWindow *desk)
    {
        auto *layer = dynamic_cast<DeskBoxLayer *>(desk->boxLayer());
        return layer ? layer->manager() : nullptr;
    }
    std::unique_ptr<IHostWindow> host;
};

TEST_F(DeskBoxLayerHubTest, TidyMovesTheDesktopItemsIntoABoxAndOffTheGrid)
{
    const QStringList paths{desktopFile(QStringLiteral("report.docx")), desktopFile(QStringLiteral("photo.png")),
                            desktopFile(QStringLiteral("notes.txt"))};
    DVDesktopWindow *desk = startHub(paths);
    ASSERT_NE(desk, nullptr);
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);

    desk->TidyIconsIntoBox();
    ASSERT_FALSE(manager->boxes().empty());
    QStringList held = desk->boxLayer()->collectItemPaths();
    held.sort();
    QStringList expected = paths;
    expected.sort();
    EXPECT_EQ(held, expected);
    for (const QString &path : paths) {
        EXPECT_FALSE(desk->items()->keyIndex.contains(path)) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path)) << "the file stays in the desktop folder";
    }
    // A second tidy finds nothing left to move.
    desk->TidyIconsIntoBox();
    EXPECT_EQ(desk->boxLayer()->collectItemPaths().size(), paths.size());

    // The layer's answers for the hub's diagnostics and layout.
    DVBoxWindow *box = manager->boxes().front();
    DeskBoxDiag diag;
    ASSERT_TRUE(desk->boxLayer()->describeBox(box, diag));
    EXPECT_EQ(diag.id.toStdString(), box->id());
    EXPECT_EQ(diag.tabs, box->tabWidget()->count());
    int listed = 0;
    for (const auto &list : diag.lists) {
        listed += list.second.size();
    }
    EXPECT_EQ(listed, paths.size());
    EXPECT_FALSE(desk->boxLayer()->describeBox(desk, diag));
    if (box->shadow()) {
        EXPECT_TRUE(desk->boxLayer()->isBoxShadow(box->shadow()));
    }
    EXPECT_FALSE(desk->boxLayer()->isBoxShadow(box));
    desk->boxLayer()->setPositionsFrozen(true);
    EXPECT_TRUE(manager->positionsFrozen());
    desk->boxLayer()->setPositionsFrozen(false);
    EXPECT_EQ(desk->boxLayer()->positionFile().toStdString(), manager->positionFile());
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(DV_TEST_SHOTS_DIR));
    EXPECT_TRUE(desk->grab(box->geometry().adjusted(-40, -40, 40, 40))
                    .save(QStringLiteral(DV_TEST_SHOTS_DIR "/box-tidied-on-hub.png")));
}

TEST_F(DeskBoxLayerHubTest, BoxCallsReachTheHub)
{
    const QString first = desktopFile(QStringLiteral("first.txt"));
    DVDesktopWindow *desk = startHub({first});
    ASSERT_NE(desk, nullptr);
    IBoxHub *hubOfBoxes = boxHub();
    ASSERT_NE(hubOfBoxes, nullptr);
    EXPECT_EQ(hubOfBoxes->newFileNotify(), static_cast<INewFileNotify *>(desk));

    // A file a box puts back arrives as the hub's created-file notice.
    const QString back = desktopFile(QStringLiteral("back.txt"));
    hubOfBoxes->postFileCreated(back);
    EXPECT_TRUE(waitFor([&] { return desk->items()->keyIndex.contains(back); }));

    const QRect rect(10, 10, 64, 48);
    const QPixmap fromHost = host->WallpaperPixmapForRect(rect);
    const QPixmap fromBox = hubOfBoxes->wallpaperPixmapForRect(rect);
    EXPECT_EQ(fromBox.isNull(), fromHost.isNull());
    EXPECT_EQ(fromBox.size(), fromHost.size());

    hubOfBoxes->tidyIconsIntoBox();
    EXPECT_FALSE(desk->items()->keyIndex.contains(first));
    EXPECT_TRUE(desk->boxLayer()->collectItemPaths().contains(first));

    setHostWindow(nullptr);
    EXPECT_EQ(boxHub(), nullptr) << "no hub without a host window";
}

} // namespace

namespace {

TEST_F(DeskBoxLayerHubTest, NewBoxAtAPointIsPlacedAroundItAndRegistered)
{
    DVDesktopWindow *desk = startHub({});
    ASSERT_NE(desk, nullptr);
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    const std::size_t before = manager->boxes().size();
    desk->NewBoxAt(QPoint(600, 300));
    ASSERT_EQ(manager->boxes().size(), before + 1);
    DVBoxWindow *box = manager->boxes().back();
    EXPECT_EQ(box->parentWidget(), desk);
    EXPECT_EQ(box->geometry().topLeft(), QPoint(320, 284));
    EXPECT_GE(box->width(), box->minimumWidth());
    EXPECT_FALSE(box->id().empty());
}

} // namespace
