/*
 * Writes one log line per menu request, with its global position and, for an item, the item's
 * name.
 */
#include "dovrel/desktop/DesktopMenu.h"

#include "dovrel/core/seams/SeamLog.h"
#include "dovrel/items/grid/DeskGridItem.h"

void DesktopMenu::ShowItemMenu(DeskGridItem *item, const QPoint &globalPos)
{
    // A null item is accepted and logged with an empty name.
    logSeamCall(QStringLiteral("DesktopMenu::ShowItemMenu '%1' at %2,%3")
                    .arg(item ? item->name : QString())
                    .arg(globalPos.x())
                    .arg(globalPos.y()));
}

void DesktopMenu::ShowDesktopContextMenu(const QPoint &globalPos)
{
    logSeamCall(QStringLiteral("DesktopMenu::ShowDesktopContextMenu at %1,%2").arg(globalPos.x()).arg(globalPos.y()));
}
