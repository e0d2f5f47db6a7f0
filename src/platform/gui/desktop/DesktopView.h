#pragma once
// The desktop view: the place in the window system where the program's host
// window lives as the desktop, below every other window. The host asks it
// for the view to attach under, attaches, checks and repairs the attachment,
// keeps itself at the bottom and describes windows for its log.
//
// On X11 the host is a frameless window of type _NET_WM_WINDOW_TYPE_DESKTOP
// at the origin of the virtual desktop, lowered below all others; the view
// is the root window, and a window manager that (re)starts counts as a shell
// restart. On other platforms (offscreen) the host is a plain top-level
// window that is attached at once. Tests swap in a fake view. GUI thread only.
#include "platform/Error.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>

class QWidget;

namespace platform {

// A native window of the view's window system; 0 is none.
using ViewHandle = std::uint64_t;

// How the host's native window stands in the view.
struct ViewAttachState {
    bool valid = false;       // the native window exists
    ViewHandle parent = 0;    // the window it is a child of
    bool desktopType = false; // it is typed and placed as the desktop
    bool noActivate = false;  // clicking it does not activate it
};

class DesktopView : public QObject {
    Q_OBJECT
public:
    explicit DesktopView(QObject *parent = nullptr);
    ~DesktopView() override;

    // The process's view: the one set by setInstance, else the real one of
    // the running platform (made on first use).
    static DesktopView *instance();
    // Replaces the process's view (not owned); nullptr goes back to the real one.
    static void setInstance(DesktopView *view);

    // Marks a top-level widget as the desktop before its native window exists.
    virtual void prepare(QWidget *host) = 0;
    // The view to attach under; 0 when there is none.
    virtual ViewHandle findShellView() = 0;
    // Makes the host's native window (created when missing) the desktop
    // inside `view`; kOk, or a Windows error code (kAccessDenied when refused).
    virtual Error attach(QWidget *host, ViewHandle view) = 0;
    // Types and places an attached host again (the repair of a broken state).
    virtual void restyle(QWidget *host, ViewHandle view) = 0;
    // Whether the window still exists.
    virtual bool isWindow(ViewHandle window) = 0;
    // The host's native window as the view knows it (0 when it has none).
    virtual ViewHandle handleOf(QWidget *host) = 0;
    virtual ViewAttachState attachState(QWidget *host) = 0;
    // Puts the host below every other window, but above the desktop windows
    // of other programs when the last attach found any, so that it stays visible.
    virtual void lower(QWidget *host) = 0;
    // Shows `row` (one pixel high, starting at the virtual desktop's left
    // edge) repeated down the window system's own background, so that the
    // strip of screen the host leaves free shows the wallpaper. The window
    // system gets its own background back when the view is destroyed
    // (unless a newer view of ours shows its row by then).
    virtual void setBackgroundRow(const QImage & /*row*/) {}
    // The desktop windows other programs showed when the host last attached,
    // topmost first ("program=%1 class=%2 pid=%3 window=0x%4", joined with
    // "; "), "" when there is none.
    virtual QString otherDesktop() { return QString(); }
    // The host's native rectangle in global coordinates (null when unknown).
    virtual QRect nativeRect(QWidget *host) = 0;

    // The window that holds the keyboard foreground (0 when none or unknown),
    // and asking the window manager to give it to another window.
    virtual ViewHandle foregroundWindow() { return 0; }
    virtual void activateWindow(ViewHandle /*window*/) {}

    // "0x0" for no window, else "0x<hex>/<class>(<w>x<h>@<x>,<y>)".
    virtual QString describeWindow(ViewHandle window) = 0;
    // "fg=%1 under=%2 capture=%3 menuOwner=%4" (each a describeWindow).
    virtual QString describeFocus() = 0;
    // "z(total=%1 progman=%2 tray=%3 firstApp=%4/%5)": the indexes among the
    // visible top-level windows, topmost 0, of the host (`host`'s window),
    // of the panel and of the first other window.
    virtual QString describeZOrder(QWidget *host) = 0;

signals:
    // The window system's shell (the window manager) started again.
    void shellRestarted();
};

// The describeWindow text of a window that exists.
QString describeWindowText(ViewHandle window, const QString &className, const QRect &rect);
// The describeZOrder text.
QString describeZOrderText(int total, int host, int panel, int firstApp, const QString &firstAppClass);

} // namespace platform
