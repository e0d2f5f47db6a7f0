#pragma once
// Boxes inside the real desktop window: the real host and hub over the
// desktop folder (its folder monitor, its item grid) with the real box layer.
#include "BoxWindowFixture.h"
#include "dovrel/boxes/manager/DeskBoxLayer.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "support/QtWait.h"

#include <algorithm>
#include <memory>

class BoxOnHubTest : public BoxDataTest {
protected:
    void SetUp() override
    {
        BoxDataTest::SetUp();
        retireDeskWindow();
    }
    void TearDown() override
    {
        setHostWindow(nullptr);
        host.reset();
        setDeskBoxLayerFactory(nullptr);
        setTodoManagerFactory(nullptr);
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
        const bool loaded = dvtest::waitWithEvents([&] {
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
