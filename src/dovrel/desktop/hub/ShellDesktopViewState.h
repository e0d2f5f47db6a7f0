#pragma once
// What the layout diagnostics read of the shell's own desktop icon view: its
// window, view mode, icon size, arrangement flags, sort column and its items
// with their positions. The desktop folders here have no shell view with
// positions of its own, so the built-in source answers "unavailable"; a view
// that can answer is plugged in with setShellDesktopViewStateSource.
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct ShellDesktopViewState {
    struct Item {
        QString name;      // the in-folder display name
        QString parseName; // the parsing name
        QPoint viewPos;    // in the view's client coordinates
        QPoint screenPos;  // in screen coordinates
    };
    std::uintptr_t window = 0;
    QRect rect;
    int dpi = 96;
    int viewMode = 1; // icon 1, small 2, list 3, details 4, tiles 5, content 6
    int iconSize = 48;
    bool autoArrange = false;
    bool snapToGrid = false;
    bool sortRead = false;
    int sortProperty = 0;
    bool ascending = true;
    int itemCount = 0;
    std::vector<Item> items;
};

using ShellDesktopViewStateSource = std::function<bool(ShellDesktopViewState &)>;

// nullptr restores the built-in source.
void setShellDesktopViewStateSource(ShellDesktopViewStateSource source);

// Fills `out`; false when the view cannot be found.
bool readShellDesktopViewState(ShellDesktopViewState &out);
