// The pages the settings centre hosts: the wallpaper engine's page (rebuilt
// on each language change, its changes forwarded to the host window) with
// the GPU-layer gate for dynamic wallpapers, and the file-type page,
// reloaded on each visit.
#include "dovrel/settings/BoxSettingsDlg.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/host/HostEvents.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/hosted/FileTypesPage.h"
#include "dovrel/wallpaper/WallpaperPage.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <QStackedWidget>

// Does nothing until the scroll area exists. wallpaperPage has to be set again on each call,
// because setWidget deletes the page it pointed to.
void BoxSettingsDlg::RebuildWallpaperPage()
{
    if (!wallpaperArea) {
        return;
    }
    auto *page = new WallpaperPage(wallpaperArea);
    // A scale outside the open range 0.3 to 4 is not passed on, so the page keeps the one it was
    // built with.
    if (scale > 0.3 && scale < 4) {
        page->setScale(scale);
    }
    page->setVideoModeGate([this] { return EnsureGpuWallpaperLayer(); });
    connect(page, &WallpaperPage::changed, this, [] {
        IHostWindow *host = hostWindow();
        // The event queue takes ownership of a posted event, hence the plain new, and the host
        // handles it later from its event loop.
        if (host && host->widget()) {
            QCoreApplication::postEvent(host->widget(), new QEvent(hostevent::kWallpaperRefresh));
        }
    });
    wallpaperArea->setWidget(page); // deletes the page it held before
    wallpaperPage = page;
}

// A missing host or a widget of another class gives a null background and counts as CPU mode, so
// the question is asked then too.
bool BoxSettingsDlg::EnsureGpuWallpaperLayer()
{
    IHostWindow *host = hostWindow();
    const auto *background = host ? qobject_cast<DVBackgroundWindow *>(host->widget()) : nullptr;
    if (background && background->glMode()) {
        return true;
    }
    const auto answer = platform::box::question(
        this, tr("动态壁纸"),
        tr("动态壁纸需要 GPU 壁纸层，当前进程还是 CPU 绘制模式。\n\n现在重启Dovrel吗？（重启后设置生效）"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        return false;
    }
    // The configuration is synced before restartSelf, whose result becomes the gate's answer.
    dataConfig()->sync();
    return restartSelf();
}

void BoxSettingsDlg::BuildFileTypesPage()
{
    // buildUi must come before reload, since the table is not drawn without the page's layout.
    fileTypesPage = new FileTypesPage(this, scale > 0.3 ? scale : 1.0);
    fileTypesPage->buildUi();
    fileTypesPage->reload();
    fileTypesNavItem = addNavPage(fileTypesPage, tr("类型编辑"), 5, kNavIconFileTypes);
    if (navList && pages) {
        connect(navList, &QListWidget::currentRowChanged, this, [this] {
            // Tests the page shown, not the row number, so the stack must have switched before
            // this slot runs.
            if (pages->currentWidget() == fileTypesPage) {
                fileTypesPage->reload();
            }
        });
    }
}
