// The shell's desktop background menu, shown with the hub's own view entries.
#include "dovrel/desktop/hub/DVDesktopWindow.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/menus/ExplorerMenu.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "platform/gui/NestedLoop.h"

#include <QMenu>

// Shows the shell's background menu with the hub's own view and sort entries in it, then carries
// out the choice. The item list is queried from the shell, edited in place here, turned into a
// QMenu and run; the chosen id alone goes on to the command step. There an id is either handled by
// the hub or handed back to the same shell object that was queried, so that object has to outlive
// the menu loop.
bool DVDesktopWindow::PrepareExplorerMenu(std::vector<platform::ShellMenuItem> &items, const QPoint &globalPos)
{
    const int before = explorermenu::itemCount(items);
    explorermenu::removeOwnShellEntry(items, explorermenu::ownEntryText());
    const int fixed = explorermenu::fixMenuBitmaps(items);
    diagLog(DiagCategory::Menu, QStringLiteral("[menu] built source=view items=%1->%2 icons-fixed=%3 at=%4,%5")
                                    .arg(before)
                                    .arg(explorermenu::itemCount(items))
                                    .arg(fixed)
                                    .arg(globalPos.x())
                                    .arg(globalPos.y()));
    explorermenu::ViewState state;
    // Without a grid the state keeps its default size, arrange and sort values, and the menu is
    // still built.
    if (itemManager_) {
        state.iconSize = itemManager_->ViewIconSize();
        state.autoArrange = itemManager_->autoArrange;
        state.sortType = itemManager_->sortType;
    }
    state.dblClickHide = dblClickHideIcons_;
    return explorermenu::replaceViewAndSort(items, state);
}

void DVDesktopWindow::ShowExplorerDesktopMenu(const QPoint &globalPos)
{
    platform::ShellBackgroundMenu shell;
    std::vector<platform::ShellMenuItem> items;
    if (!shell.query(items, 1, 0x7FFF)) {
        return;
    }
    PrepareExplorerMenu(items, globalPos);
    std::unique_ptr<QMenu> menu(explorermenu::toQMenu(items));
    // The commands act on the grid as it is when chosen; nothing is held across the loop.
    QAction *chosen = platform::runMenu(menu.get(), globalPos, this);
    // A dismissed menu gives a null action and so id 0, which is logged and runs nothing.
    RunExplorerMenuCommand(chosen ? chosen->data().toInt() : 0, shell);
}

void DVDesktopWindow::RunExplorerMenuCommand(int id, const platform::ShellBackgroundMenu &shell)
{
    namespace em = explorermenu;
    if (id == 0) {
        diagLog(DiagCategory::Menu, QStringLiteral("[menu] dismissed (no command)"));
        return;
    }
    // An own command added outside these ranges would be sent to the shell instead of reaching the
    // switch below.
    const bool ours = (id >= em::kLargeIcons && id <= em::kDblClickHide) || (id >= em::kSortName && id <= em::kSortModified) ||
                      id == em::kRefresh;
    if (!ours) {
        diagLog(DiagCategory::Menu, QStringLiteral("[menu] command id=%1 (shell)").arg(id));
        const bool ok = shell.invoke(id);
        // The logged code is made from the bool: 00000000 for success, 80004005 for any failure,
        // not the shell's own result.
        diagLog(DiagCategory::Menu, QStringLiteral("[menu] invoke id=%1 hr=0x%2")
                                        .arg(id)
                                        .arg(ok ? 0u : 0x80004005u, 8, 16, QLatin1Char('0')));
        return;
    }
    diagLog(DiagCategory::Menu, QStringLiteral("[menu] command id=%1 (ours)").arg(id));
    switch (id) {
    case em::kLargeIcons: OnIconSize(96); return;
    case em::kMediumIcons: OnIconSize(48); return;
    case em::kSmallIcons: OnIconSize(32); return;
    case em::kDblClickHide: setDblClickHideIcons(!dblClickHideIcons_); return;
    case em::kRefresh: OnRefreshDesktop(); return;
    default: break;
    }
    // The commands above run without this check; auto arrange below dereferences the grid.
    if (!itemManager_) {
        return;
    }
    if (id == em::kAutoArrange) {
        const bool on = !itemManager_->autoArrange;
        dataConfig()->SetDeskAutoArrange(on);
        // Sort entries count from 1, so 0 matches none of them. It is reset whether arranging goes
        // on or off.
        itemManager_->sortType = 0;
        itemManager_->ascending = true;
        itemManager_->autoArrange = on;
        if (on) {
            itemManager_->Compact();
        }
        update();
        return;
    }
    // The first sort entry gives 1, an id two above it gives 3.
    OnSortBy(id - em::kSortName + 1);
}
