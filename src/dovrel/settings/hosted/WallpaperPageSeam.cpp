#include "dovrel/settings/hosted/WallpaperPageSeam.h"

#include "dovrel/core/seams/SeamLog.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
WallpaperPageFactory g_wallpaperPageFactory = nullptr;
} // namespace

void setWallpaperPageFactory(WallpaperPageFactory factory)
{
    // Only later createWallpaperPage calls see the change; a page already made stays as it is.
    g_wallpaperPageFactory = factory;
}

HostedWallpaperPage *createWallpaperPage(QWidget *parent)
{
    if (g_wallpaperPageFactory) {
        return g_wallpaperPageFactory(parent);
    }
    return new WallpaperPageStandIn(parent);
}

WallpaperPageStandIn::WallpaperPageStandIn(QWidget *parent) : HostedWallpaperPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("壁纸"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(title);
    layout->addStretch(1);
    logSeamCall(QStringLiteral("wallpaper page created"));
}

void WallpaperPageStandIn::setScale(double scale)
{
    scale_ = scale;
    logSeamCall(QStringLiteral("wallpaper page scale %1").arg(scale));
}

void WallpaperPageStandIn::setDynamicGate(DynamicGate gate)
{
    gate_ = std::move(gate);
}

bool WallpaperPageStandIn::requestDynamic()
{
    // With no gate set, as at the start, the switch is allowed; otherwise the gate's answer
    // decides.
    const bool allowed = gate_ ? gate_() : true;
    logSeamCall(QStringLiteral("wallpaper page dynamic mode %1").arg(allowed ? "allowed" : "refused"));
    return allowed;
}
