#include "SettingsTestSupport.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/host/HostEvents.h"
#include "dovrel/wallpaper/WallpaperConfig.h"
#include "dovrel/wallpaper/WallpaperPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using settingstest::SettingsCentreTest;

// A host window that counts the wallpaper refresh events posted to it.
class SettingsWallpaperHost : public QWidget, public IHostWindow {
public:
    QWidget *widget() override { return this; }
    IDesktopWindow *desktopWindow() override { return nullptr; }
    void RequestReattach() override {}
    int refreshes = 0;

protected:
    // The refresh is counted and ends here; other events go on to QWidget, which the window needs
    // to work normally.
    bool event(QEvent *e) override
    {
        if (e->type() == hostevent::kWallpaperRefresh) {
            ++refreshes;
            return true;
        }
        return QWidget::event(e);
    }
};

class SettingsWallpaperPageTest : public SettingsCentreTest {
protected:
    // The base class sets up the private environment first. The caches are dropped after that, so
    // the next lookup cannot return a folder or configuration of an earlier test.
    void SetUp() override
    {
        SettingsCentreTest::SetUp();
        resetDataRootCacheForTest();
        resetCurrentWallpaperConfigForTest();
        setHostWindow(&host_);
    }
    // The host is taken out before the window is deleted, and the caches are cleared last, so
    // nothing read during the deletion stays for the next test.
    void TearDown() override
    {
        setHostWindow(nullptr);
        SettingsCentreTest::TearDown();
        resetCurrentWallpaperConfigForTest();
        resetDataRootCacheForTest();
    }
    // Looks the page up afresh on each call, because a language switch replaces it and an older
    // pointer would dangle.
    static WallpaperPage *settingsWallpaperPage(BoxSettingsDlg *dlg)
    {
        return dlg->pages->widget(dlg->navList->row(dlg->wallpaperNavItem))->findChild<WallpaperPage *>();
    }

    SettingsWallpaperHost host_;
};

TEST_F(SettingsWallpaperPageTest, WallpaperRowHoldsThePageAndEachSaveRefreshesTheHost)
{
    // 120 / 96 = 1.25.
    BoxSettingsDlg *dlg = openAtDpi(120); // scale 1.25
    WallpaperPage *page = settingsWallpaperPage(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_DOUBLE_EQ(page->scale(), 1.25);
    dlg->navList->setCurrentRow(dlg->navList->row(dlg->wallpaperNavItem));
    dlg->exec();
    QTest::qWait(50);
    EXPECT_TRUE(settingstest::saveTestShot(dlg, QStringLiteral("settings-centre-wallpaper")));

    page->controls().shuffle->setChecked(true);
    // The save and its event come some time after the click, so the test waits for the count
    // before it reads the configuration.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host_.refreshes == 1; }, 60000));
    EXPECT_TRUE(currentWallpaperConfig().monitors.value(page->selectedKey()).shuffle);
}

TEST_F(SettingsWallpaperPageTest, LanguageSwitchBuildsTheWallpaperPageAgain)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_NE(settingsWallpaperPage(dlg), nullptr);
    ASSERT_TRUE(switchToEnglish());
    QApplication::processEvents();
    WallpaperPage *page = settingsWallpaperPage(dlg);
    ASSERT_NE(page, nullptr);
    // Two would mean that the old page was still in the window beside the new one.
    EXPECT_EQ(dlg->findChildren<WallpaperPage *>().size(), 1);
    EXPECT_EQ(page->controls().monitorGroup->title(), QStringLiteral("Monitor"));
}

} // namespace
