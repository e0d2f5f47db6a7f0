#pragma once
// The desktop layer as the core reaches it: the host window and the desktop
// window (the hub) it creates as its child, with the hub's managers. Every
// use goes through hostWindow() and tests each step for null.
//
// The desktop layer installs its host-window factory; the host creates the
// desktop window. GUI thread only.
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QVector>

#include <string>
#include <utility>
#include <vector>

class QContextMenuEvent;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;
class IBoxManager;
class INoteManager;
class ITodoManager;

class IDesktopWindow {
public:
    virtual ~IDesktopWindow() = default;
    virtual QWidget *widget() = 0;
    // Each null until created.
    virtual IBoxManager *boxManager() = 0;
    virtual INoteManager *noteManager() = 0;
    virtual ITodoManager *todoManager() = 0;

    // Opens (creating once) the settings centre on a page and shows it.
    virtual void OpenSettingsPage(int page) = 0;
    // Creates the cleaning window once, shows it and starts its first scan.
    virtual void ShowCleanWindow() = 0;
    // Moves every box and widget window into the primary screen's work area.
    virtual void resetLayout() = 0;
    // Writes the desktop-items comparison to the diagnostics, labelled `reason`.
    virtual void DumpDesktopItemsDiag(const QString &reason) = 0;
    // Writes the desk layout document of the current screen layout.
    virtual void SaveDesktopLayout(bool respectFreeze, bool force) = 0;
    // Writes the widget layout file.
    virtual void SaveWidgetsLayout(bool force) = 0;
    // Shows the update-done notice with the running version.
    virtual void ShowUpdateDoneToast() = 0;
    // Whether a double click on the empty desktop hides the icons. By
    // default it lives in the setting "DVDesktopWindow/dbl_click_hide".
    virtual bool dblClickHideIcons() const;
    virtual void setDblClickHideIcons(bool on);

    // The boxes a to-do list can be tied to, as (label, box id) pairs in the
    // box manager's order. The default (a window without boxes) has none.
    virtual std::vector<std::pair<QString, std::string>> ListBoxes();
    // The label of the box with that id; empty when unknown.
    virtual QString BoxLabelForName(const std::string &boxId);
    // Ties a to-do list to a box through the to-do manager and refreshes the
    // boxes' to-do badges. The default (a window without boxes) does nothing.
    virtual void LinkTodoListToBox(const std::string &listId, const std::string &boxId);
    // What the desktop's items cover, in its coordinates. The default has
    // none.
    virtual QVector<QRect> ItemRects() const { return {}; }
    // What the desktop's items and the windows on the desktop window cover,
    // in its coordinates (`except` left out), for first placements. The
    // default has nothing there.
    virtual QVector<QRect> TakenRects(const QWidget * /*except*/) const { return {}; }
    // The part of TakenRects that is windows on the desktop window (boxes,
    // the toolbox, the to-do and widget windows), without the items.
    virtual QVector<QRect> WindowRects(const QWidget * /*except*/) const { return {}; }
    // What a window opening must never cover: the items, and of the windows
    // on the desktop window their title strips and the toolbox's tiles
    // (keepClearPartsOf), `except` left out. The default has nothing there.
    virtual QVector<QRect> KeepClearRects(const QWidget * /*except*/) const { return {}; }
    // The part of KeepClearRects covered last of all, only where a window
    // cannot help it even by covering titles: the items and the toolbox's
    // tiles (neverCoverPartsOf). The default has nothing there.
    virtual QVector<QRect> NeverCoverRects(const QWidget * /*except*/) const { return {}; }
    // False while the desktop's items (the launcher the start makes among
    // them) and the saved places of the boxes are still coming in after the
    // start: a first place chosen then is provisional (see
    // placeClearOfDesktop). The default has settled.
    virtual bool firstPlacesSettled() const { return true; }
    // The start has made the desktop's own items (the program's launcher):
    // the desktop folder is read again at once, so that they are in before
    // the first places settle. The default does nothing.
    virtual void DesktopOwnItemsMade() {}
};

class IHostWindow {
public:
    // Stops the host's worker and deletes the desktop window.
    virtual ~IHostWindow() = default;
    virtual QWidget *widget() = 0;
    // Null until created.
    virtual IDesktopWindow *desktopWindow() = 0;
    // Detaches, re-creates the native window and attaches again; returns at once.
    virtual void RequestReattach() = 0;

    // The wallpaper is drawn by OpenGL canvases (GL mode) or by a CPU overlay
    // host (overlay mode). Both off by default.
    virtual bool glMode() const { return false; }
    virtual bool overlayMode() const { return false; }
    // Input that reached a wallpaper canvas, handed back to the desktop under
    // it. Each does nothing unless GL or overlay mode is on; `canvas` is the
    // widget that received the event.
    virtual void ForwardMouseEvent(QMouseEvent *) {}
    virtual void ForwardWheelEvent(QWheelEvent *) {}
    virtual void ForwardKeyEvent(QKeyEvent *) {}
    virtual void ForwardContextMenu(QContextMenuEvent *) {}
    virtual void ForwardDragEnter(QWidget * /*canvas*/, QDragEnterEvent *) {}
    virtual void ForwardDrop(QWidget * /*canvas*/, QDropEvent *) {}
    // The wallpaper under a rectangle in global coordinates, and a number that
    // changes whenever the wallpaper does. A host without wallpaper answers a
    // null pixmap and 0.
    virtual QPixmap WallpaperPixmapForRect(const QRect &globalRect);
    virtual quint64 wallpaperGeneration() const { return 0; }
};

// The one host window; null until main creates it.
IHostWindow *hostWindow();
// Not owned here: main deletes the host window after the event loop.
void setHostWindow(IHostWindow *window);

// The desktop window of the host window, or null.
IDesktopWindow *desktopWindow();

using HostWindowFactory = IHostWindow *(*)();
void setHostWindowFactory(HostWindowFactory factory);
// A new host window from the installed factory; null when none is installed.
IHostWindow *createHostWindow();

