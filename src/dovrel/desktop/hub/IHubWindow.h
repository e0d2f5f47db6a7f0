#pragma once
// The desktop window (the hub) as its host window uses it. The host makes
// its hub through createHubWindow: a DVDesktopWindow, unless a test installed
// a factory of its own. GUI thread only.
class QWidget;
class IDesktopWindow;

class IHubWindow {
public:
    virtual ~IHubWindow() = default;
    // The hub's widget, a child of the host; the hub is deleted with it.
    virtual QWidget *widget() = 0;
    // The hub as the rest of the program reaches it.
    virtual IDesktopWindow *desktop() = 0;
    // Takes the host's full rectangle (after the host applied its geometry).
    virtual void ApplyHostGeometry() = 0;
    // The monitors changed (or were applied for the first time).
    virtual void onScreensChanged() = 0;
    // A display-topology change began: no layout saves until it settled.
    virtual void FreezeLayoutSaving() = 0;
};

// Makes the hub as a child of `host`.
using HubWindowFactory = IHubWindow *(*)(QWidget *host);
// nullptr restores DVDesktopWindow.
void setHubWindowFactory(HubWindowFactory factory);
IHubWindow *createHubWindow(QWidget *host);
