#pragma once
// The shell's desktop background menu as the hub shows it: the program's own
// entry taken out, item pictures made opaque, the shell's View and Sort by
// submenus replaced by the hub's (ids below) and its Refresh taken over.
// Pure functions over the menu model; GUI thread for the Qt menu.
#include "platform/gui/desktop/ShellBackgroundMenu.h"

#include <QString>

#include <vector>

class QMenu;

namespace explorermenu {

enum : int {
    kLargeIcons = 40961,
    kMediumIcons = 40962,
    kSmallIcons = 40963,
    kAutoArrange = 40964,
    kDblClickHide = 40965,
    kSortName = 40977,
    kSortSize = 40978,
    kSortType = 40979,
    kSortModified = 40980,
    kRefresh = 40993,
};

// What the hub's own entries show.
struct ViewState {
    int iconSize = 48; // 32, 48 or 96
    bool autoArrange = false;
    bool dblClickHide = false;
    int sortType = 0;
};

// The text of the entry the program registers in the shell's menu ("&" removed).
QString ownEntryText();

// Removes the first top-level item whose text ("&" removed, trimmed) equals
// or begins with `entryText` (case ignored), then tidies the separators
// (none first, last or twice in a row). True when an item was removed.
bool removeOwnShellEntry(std::vector<platform::ShellMenuItem> &items, const QString &entryText);

// A 32-bit picture whose black pixels are fully transparent and every other
// pixel opaque; null for a picture that is not 32-bit.
QImage makeOpaqueMenuBitmap(const QImage &source);

// Replaces every item picture (submenus first) by its opaque copy; the number replaced.
int fixMenuBitmaps(std::vector<platform::ShellMenuItem> &items);

// The first submenu holding a radio item and a separator (the shell's View
// submenu) and the one after it are replaced by the hub's View and Arrange by
// submenus, and the next plain item becomes the hub's Refresh. False when no
// View submenu qualifies (then nothing changes).
bool replaceViewAndSort(std::vector<platform::ShellMenuItem> &items, const ViewState &state);

// Top-level items counted as the menu shows them.
int itemCount(const std::vector<platform::ShellMenuItem> &items);

// A Qt menu of the model; each action's data is its id. The caller owns it.
QMenu *toQMenu(const std::vector<platform::ShellMenuItem> &items);

} // namespace explorermenu
