/*
 * Finds the desktop window and reads a window's parent over short-lived X connections of its own,
 * while the monitor list and the reparenting go through Qt. The handle found by the search is
 * meant for the reparenting call, and the parent query then tells what the X server made of it.
 * When Qt does not run on xcb, no connection is opened and both queries give 0.
 */
#include "dovrel/wallpaper/probe/ProbeDesktopView.h"

#include "platform/gui/XcbDisplay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Holds a connection for one query. The pointer stays null off X11, so users must test it before
// any request.
struct XcbConnection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    XcbConnection()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            xcb = platform::openXcbDisplay(nullptr, &root);
        }
    }
    ~XcbConnection()
    {
        if (xcb) {
            xcb_disconnect(xcb);
        }
    }
};

// xcb replies are malloc'ed and belong to the caller. A null reply is fine here, as unique_ptr
// then skips the free.
template <typename T> std::unique_ptr<T, decltype(&std::free)> owned(T *p)
{
    return std::unique_ptr<T, decltype(&std::free)>(p, &std::free);
}

// The 0 lets the server create an unknown name, so XCB_ATOM_NONE means that the request failed.
xcb_atom_t atom(xcb_connection_t *xcb, const char *name)
{
    auto r = owned(xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, std::strlen(name), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool ownWindow(std::uint64_t window)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // internalWinId() does not create a native window, as winId() would.
        if (w->internalWinId() == window) {
            return true;
        }
    }
    return false;
}

} // namespace

QVector<ProbeMonitor> enumProbeMonitors()
{
    QVector<ProbeMonitor> out;
    for (QScreen *screen : QGuiApplication::screens()) {
        out.append({screen->geometry(), screen->name()});
    }
    return out;
}

std::uint64_t findProbeDesktopView()
{
    XcbConnection c;
    if (!c.xcb) {
        return 0;
    }
    const xcb_atom_t type = atom(c.xcb, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = atom(c.xcb, "_NET_WM_WINDOW_TYPE_DESKTOP");
    auto tree = owned(xcb_query_tree_reply(c.xcb, xcb_query_tree(c.xcb, c.root), nullptr));
    if (!tree || type == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) {
        return 0;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        auto prop = owned(xcb_get_property_reply(
            c.xcb, xcb_get_property(c.xcb, 0, children[i], type, XCB_ATOM_ATOM, 0, 32), nullptr));
        // A window without the property answers with format 0; one that has vanished meanwhile
        // gives no reply.
        if (!prop || prop->format != 32) {
            continue;
        }
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(prop.get()));
        // The length is in bytes and an atom takes 4, so 8 bytes are 2 atoms.
        const int n = xcb_get_property_value_length(prop.get()) / 4;
        for (int j = 0; j < n; ++j) {
            if (atoms[j] == desktop && !ownWindow(children[i])) {
                return children[i];
            }
        }
    }
    return 0;
}

int setProbeParent(QWidget *widget, std::uint64_t parent)
{
    // Forces the native window into being; before that windowHandle() can be null.
    widget->winId();
    QWindow *window = widget->windowHandle();
    if (!window) {
        return 1;
    }
    window->setParent(parent ? QWindow::fromWinId(static_cast<WId>(parent)) : nullptr);
    // Pushes the request out to the server, so that a query on another connection sees the new
    // parent.
    QGuiApplication::sync();
    return 0;
}

std::uint64_t probeWindowParent(std::uint64_t window)
{
    XcbConnection c;
    if (!c.xcb || !window) {
        return 0;
    }
    auto tree = owned(
        xcb_query_tree_reply(c.xcb, xcb_query_tree(c.xcb, static_cast<xcb_window_t>(window)), nullptr));
    return tree ? tree->parent : 0;
}
