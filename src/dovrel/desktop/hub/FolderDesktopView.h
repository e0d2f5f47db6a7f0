#pragma once
// The desktop's folder view where the shell has no icon view of its own: the
// recycle bin (the Trash) first, then the visible entries of the user's and
// of the shared desktop folder, each sorted by name, placed column by column
// from the top-left of the primary screen's work area in the grid's cell
// size, auto-arrange off. Its spacing, for every icon size, is 75 pixels
// wide and tall enough for the icon of that size with two lines of name, at
// the primary screen's scale. The hub installs it as the desktop folder view
// source, so the first layout of a desktop comes from the folders themselves.
#include "dovrel/items/layout/DesktopFolderView.h"

class FolderDesktopView : public IDesktopFolderView {
public:
    bool GetViewModeAndIconSize(int &viewMode, int &iconSize) override;
    bool SetViewModeAndIconSize(int viewMode, int iconSize) override;
    bool GetSpacing(QSize &spacing) override;
    bool GetAutoArrange() override { return false; }
    std::vector<Item> Items() override;

private:
    int iconSize_ = 48; // the size the last SetViewModeAndIconSize chose
};

// Makes FolderDesktopView the desktop folder view source.
void installFolderDesktopView();
