// The colours of a box's texts, chosen for what its panel shows under them.
#include "dovrel/boxes/window/DVBoxWindow.h"

#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/chrome/PanelBackdrop.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/theme/ThemeManager.h"

// Identifies what lies behind the panel: its place on the virtual desktop and the hub's wallpaper
// generation, which counts as 0 without a hub.
QString DVBoxWindow::backdropKey() const
{
    // A child widget's geometry() is relative to its parent, so it is shifted by the virtual
    // origin; a top-level window's is already global.
    QRect global = geometry();
    if (parentWidget()) {
        global.translate(ScreenList::instance().virtualOrigin());
    }
    IBoxHub *hub = boxHub();
    return panelBackdropKey(global, hub ? hub->wallpaperGeneration() : 0);
}

void DVBoxWindow::refreshTextPalette()
{
    if (!tabWidget_ || !titleBar_) {
        return;
    }
    // Records the position and generation that the palette below is computed for.
    paletteKey_ = backdropKey();
    QRect global = geometry();
    if (parentWidget()) {
        global.translate(ScreenList::instance().virtualOrigin());
    }
    IBoxHub *hub = boxHub();
    // Without a hub, or with an empty rectangle, a null pixmap stands in and the backdrop colour
    // rests on the other inputs.
    const QPixmap wallpaper = hub && !global.isEmpty() ? hub->wallpaperPixmapForRect(global) : QPixmap();
    const QPixmap image = size().isEmpty() ? QPixmap()
                                           : themeImage_.scaled(ThemeManager::instance().boxPixmap(), size());
    panelBackdrop_ = panelBackdropColour(wallpaper, backgroundColor_, borderColor_, image);
    const BoxTextPalette palette = boxTextPalette(panelBackdrop_);
    tabWidget_->setTextPalette(palette);
    titleBar_->setTextPalette(palette);
}
