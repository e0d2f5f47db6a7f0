#pragma once
// Stand-ins for the shell's desktop view and the screen list, plugged into the
// items library's sources for the length of one test.
#include "dovrel/items/shell/CoreSources.h"
#include "dovrel/items/layout/DesktopFolderView.h"
#include "platform/fs/Paths.h"
#include "support/TestEnv.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class FakeFolderView : public IDesktopFolderView {
public:
    bool GetViewModeAndIconSize(int &m, int &s) override
    {
        if (!readable)
            return false;
        m = mode;
        s = iconSize;
        return true;
    }
    bool SetViewModeAndIconSize(int m, int s) override
    {
        sets.emplace_back(m, s);
        mode = m;
        iconSize = s;
        return true;
    }
    bool GetSpacing(QSize &out) override
    {
        const auto it = spacing.find(iconSize);
        if (it == spacing.end())
            return false;
        out = it->second;
        return true;
    }
    bool GetAutoArrange() override { return autoArrange; }
    std::vector<Item> Items() override { return items; }

    bool readable = true;
    int mode = 1;
    int iconSize = 48;
    bool autoArrange = false;
    std::map<int, QSize> spacing; // the shell's spacing per icon size
    std::vector<std::pair<int, int>> sets;
    std::vector<Item> items;
};

// Points the items library at a data folder in the test's private world, a
// primary screen the test controls and (optionally) a fake desktop view.
class ItemsSourcesTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        dataDir = env().path("data/Dovrel");
        platform::makeDirs(dataDir);
        coresources::setUserDataDirSource([dir = dataDir] { return dir; });
        coresources::setPrimaryScreenSource([this](ScreenInfo &out) {
            std::lock_guard<std::mutex> lock(screenMutex);
            if (!hasPrimary)
                return false;
            out = primary;
            return true;
        });
        setDesktopFolderViewSource([this]() -> std::shared_ptr<IDesktopFolderView> { return view; });
    }
    void TearDown() override
    {
        coresources::setUserDataDirSource(nullptr);
        coresources::setPrimaryScreenSource(nullptr);
        setDesktopFolderViewSource(nullptr);
        dvtest::TempEnvTest::TearDown();
    }

    void setPrimary(const QRect &rect, double scale)
    {
        std::lock_guard<std::mutex> lock(screenMutex);
        hasPrimary = true;
        primary = ScreenInfo();
        primary.monitorRect = rect;
        primary.primary = true;
        primary.scale = scale;
        primary.deviceId = "MON-1";
    }

    std::shared_ptr<FakeFolderView> makeView()
    {
        view = std::make_shared<FakeFolderView>();
        return view;
    }

    std::string dataDir;
    std::mutex screenMutex;
    bool hasPrimary = false;
    ScreenInfo primary;
    std::shared_ptr<FakeFolderView> view; // null: the shell offers no view
};
