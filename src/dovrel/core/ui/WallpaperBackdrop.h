#pragma once
// See-through windows that show only the wallpaper under their tint. A
// translucent window on top without a compositing manager would show whatever
// the screen held there (another window's buttons, stale pixels), and a
// window on the desktop layer the boxes and windows beside it on the layer,
// so it paints the wallpaper under its rectangle first and lays its own tint
// over that. GUI thread.
class QPainter;
class QWidget;

// True when translucent top-level windows show what lies under them: a
// compositing manager runs, or the program is not on an X display. Asked
// again at most every three seconds.
bool windowsComposite();
// Tests: 1 composites, 0 does not, -1 asks the display again.
void setWindowsCompositeForTest(int state);

// True for a window of the desktop layer: a direct child of the desktop
// window (boxes, the toolbox, the to-do, weather and news windows there).
bool isDesktopLayerWindow(const QWidget *widget);

// Paints the wallpaper under `window`'s rectangle (the host window's answer),
// or an opaque dark ground where there is none, over the whole window, and
// answers true, for
// - a window of the desktop layer: the boxes and the toolbox under it never
//   show through its tint, with or without a compositing manager;
// - a translucent top-level window on a display that does not composite.
// Nothing (false) for other child widgets, opaque top-level windows and
// translucent ones on composited displays.
bool paintWallpaperBackdrop(QPainter &painter, QWidget *window);
