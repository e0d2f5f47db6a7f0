/*
 * Turns the shell's current desktop into one screen of a desk record: the icon size goes into
 * viewType, the cell size comes from the metrics, and the view's items are taken over with the
 * shell's positions. Items whose key is in skipKeys are left out.
 */
#include "dovrel/items/layout/ShellLayoutImport.h"

#include "dovrel/items/shell/CoreSources.h"
#include "dovrel/items/layout/DeskIconMetrics.h"
#include "dovrel/items/layout/DesktopFolderView.h"
#include "dovrel/items/layout/LayoutDocuments.h"

bool importExplorerDesktopLayout(JSDeskNode *out, const QMap<QString, int> *skipKeys)
{
    if (!out)
        return false;
    const std::shared_ptr<IDesktopFolderView> view = desktopFolderView();
    if (!view)
        return false;
    JSScreenNode screen;
    int mode = 0;
    int iconSize = 0;
    if (view->GetViewModeAndIconSize(mode, iconSize))
        out->viewType = iconSize;
    else
        iconSize = out->viewType;

    // Without a primary screen the record keeps a new screen and the cells are
    // sized for scale 1.
    double scale = 1.0;
    if (coresources::primaryScreen(screen.screen))
        scale = screen.screen.scale;
    else
        screen.screen = ScreenInfo();
    screen.itemSize = DeskIconMetrics::instance().CellSize(scale, iconSize);

    for (IDesktopFolderView::Item &viewItem : view->Items()) {
        JSItemNode item;
        item.pos = viewItem.pos;
        item.path = std::move(viewItem.path);
        item.name = std::move(viewItem.name);
        // Checked after path and name are set, since Key() is made from them.
        if (skipKeys && skipKeys->contains(item.Key()))
            continue;
        screen.items.push_back(std::move(item));
    }
    // Appended after any screens already there; keyTable is not updated.
    out->screens.push_back(std::move(screen));
    return true;
}
