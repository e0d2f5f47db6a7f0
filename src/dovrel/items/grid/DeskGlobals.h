#pragma once
// The process-wide paint resources of the desktop: the stock shortcut-overlay
// icon and the hover and selection badges. initDesktopGlobals is called once
// by the hub window while it is constructed, before the first grid is loaded;
// GUI thread.
#include <QImage>
#include <QPixmap>

#include <functional>

// Fetches the shell's stock shortcut-overlay picture. Runs on a thread of its
// own; may take as long as the shell takes.
using StockLinkIconSource = std::function<QImage()>;
// Replaces the fetch; null restores the default (the installed icon theme's
// link emblem). GUI thread, before initDesktopGlobals.
void setStockLinkIconSource(StockLinkIconSource source);

// The stock shortcut-overlay icon; null when the shell gave none in time.
QPixmap &deskStockLinkIcon();

// Fetches the stock icon (waiting at most `waitMs`, 2000 by default; a
// fetch that does not answer in time is left to finish on its own) and makes
// the badge pixmaps from it, tracing each step.
void initDesktopGlobals(int waitMs = 2000);
