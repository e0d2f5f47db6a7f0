#pragma once
// See-through windows without a compositing manager. Such a window's
// translucent pixels would show whatever the screen held there (another
// window's buttons, stale pixels), so it paints the wallpaper under its
// rectangle first and lays its own tint over that. GUI thread.
class QPainter;
class QWidget;

// True when translucent top-level windows show what lies under them: a
// compositing manager runs, or the program is not on an X display. Asked
// again at most every three seconds.
bool windowsComposite();
// Tests: 1 composites, 0 does not, -1 asks the display again.
void setWindowsCompositeForTest(int state);

// For a translucent top-level `window` on a display that does not composite:
// paints the wallpaper under its rectangle (the host window's answer), or an
// opaque dark ground where there is none, over the whole window, and answers
// true. Nothing (false) for child widgets, opaque windows and composited
// displays.
bool paintWallpaperBackdrop(QPainter &painter, QWidget *window);
