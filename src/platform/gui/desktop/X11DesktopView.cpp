#include "platform/gui/desktop/X11DesktopView.h"

#include "platform/gui/XcbDisplay.h"

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QFile>
#include <QStringList>
#include <QGuiApplication>
#include <QImage>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>
#include <QtPlatformHeaders/QXcbWindowFunctions>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr Error kInvalidWindowHandle = 1400;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T *p)
{
    return Reply<T>(p, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t *xcb, const char *name)
{
    auto r = reply(xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, std::strlen(name), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The picture the root window showed before this program set its row: the
// one a wallpaper setter names in _XROOTPMAP_ID when it still exists at the
// root's depth, else none, which is the server's own default for a root.
std::uint32_t ownRootBackground(xcb_connection_t *xcb, xcb_window_t root)
{
    const xcb_atom_t rootPixmap = internAtom(xcb, "_XROOTPMAP_ID");
    auto rootGeometry = reply(xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, root), nullptr));
    if (rootPixmap == XCB_ATOM_NONE || !rootGeometry) {
        return XCB_BACK_PIXMAP_NONE;
    }
    auto property =
        reply(xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, root, rootPixmap, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4) {
        return XCB_BACK_PIXMAP_NONE;
    }
    const std::uint32_t named = *static_cast<const std::uint32_t *>(xcb_get_property_value(property.get()));
    auto geometry = reply(xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, named), nullptr));
    return named != 0 && geometry && geometry->depth == rootGeometry->depth ? named
                                                                             : std::uint32_t(XCB_BACK_PIXMAP_NONE);
}

// The view whose row the root shows, as its token in the root's marker
// property; 0 when no view of ours set it.
std::uint32_t rowOwner(xcb_connection_t *xcb, xcb_window_t root, xcb_atom_t marker)
{
    auto property =
        reply(xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, root, marker, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4) {
        return 0;
    }
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(property.get()));
}

// Sends what the toolkit asked of the server on its own connection and
// waits until the server has done it, delivering no event and running
// nothing posted (as QGuiApplication::sync would): asking the toolkit where
// the pointer is makes it flush its requests and wait for the answer, which
// the server gives only after everything asked before it.
void sendToolkitRequestsNow()
{
    (void)QCursor::pos();
}

} // namespace

struct X11DesktopView::Connection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t windowType = 0;
    xcb_atom_t typeDesktop = 0;
    xcb_atom_t typeDock = 0;
    xcb_atom_t activeWindow = 0;
    xcb_atom_t wmCheck = 0;
    xcb_atom_t wmPid = 0;
    // The root's marker of the view whose background row it shows, and this
    // view's token in it (an id of this connection's, unique on the server).
    xcb_atom_t rowMarker = 0;
    std::uint32_t rowToken = 0;
    QImage row; // the last row set, in the root's pixel format
    std::uint8_t rowDepth = 0;
};

X11DesktopView::X11DesktopView(const char *displayName, QObject *parent) : DesktopView(parent)
{
    xcb_window_t root = 0;
    xcb_connection_t *xcb = openXcbDisplay(displayName, &root);
    if (!xcb) {
        return;
    }
    conn_ = new Connection;
    conn_->xcb = xcb;
    conn_->root = root;
    conn_->windowType = internAtom(xcb, "_NET_WM_WINDOW_TYPE");
    conn_->typeDesktop = internAtom(xcb, "_NET_WM_WINDOW_TYPE_DESKTOP");
    conn_->typeDock = internAtom(xcb, "_NET_WM_WINDOW_TYPE_DOCK");
    conn_->activeWindow = internAtom(xcb, "_NET_ACTIVE_WINDOW");
    conn_->wmCheck = internAtom(xcb, "_NET_SUPPORTING_WM_CHECK");
    conn_->wmPid = internAtom(xcb, "_NET_WM_PID");
    conn_->rowMarker = internAtom(xcb, "_DOVREL_BACKGROUND_ROW");
    conn_->rowToken = xcb_generate_id(xcb);
    // A window manager announces itself on the root window when it starts.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(xcb, conn_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(xcb);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(xcb), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11DesktopView::readEvents);
    // Events that came in while this connection waited for a reply sit in
    // its queue, where the notifier does not see them.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { handleEvents(true); });
    }
}

X11DesktopView::~X11DesktopView()
{
    delete notifier_;
    if (conn_) {
        if (!conn_->row.isNull() && !xcb_connection_has_error(conn_->xcb)) {
            giveBackRootBackground();
        }
        xcb_disconnect(conn_->xcb);
        delete conn_;
    }
}

void X11DesktopView::readEvents()
{
    handleEvents(false);
}

void X11DesktopView::handleEvents(bool queuedOnly)
{
    if (!conn_) {
        return;
    }
    if (xcb_connection_has_error(conn_->xcb)) {
        notifier_->setEnabled(false);
        return;
    }
    bool restarted = false;
    bool rowGivenBack = false;
    while (xcb_generic_event_t *event =
               queuedOnly ? xcb_poll_for_queued_event(conn_->xcb) : xcb_poll_for_event(conn_->xcb)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (notify->window == conn_->root && notify->atom == conn_->wmCheck &&
                notify->state == XCB_PROPERTY_NEW_VALUE) {
                restarted = true;
            }
            if (notify->window == conn_->root && notify->atom == conn_->rowMarker &&
                notify->state == XCB_PROPERTY_DELETE) {
                rowGivenBack = true;
            }
        }
        std::free(event);
    }
    // Another view of ours that had the root after this one has gone (a
    // restart that overlapped): this one's row is shown again.
    if (rowGivenBack && !conn_->row.isNull()) {
        showRow(conn_->row);
    }
    if (restarted) {
        emit shellRestarted();
    }
}

void X11DesktopView::prepare(QWidget *host)
{
    if (host) {
        host->setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    }
}

ViewHandle X11DesktopView::findShellView()
{
    return conn_ ? conn_->root : 0;
}

void X11DesktopView::markDesktop(QWidget *host)
{
    host->setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    host->winId();
    if (QWindow *window = host->windowHandle()) {
        QXcbWindowFunctions::setWmWindowType(window, QXcbWindowFunctions::Desktop);
    }
    // Qt's own connection sends the window and its type now, so that this
    // connection sees them. No event is delivered meanwhile: this runs
    // during the start, where nothing posted may run (a box among it).
    sendToolkitRequestsNow();
}

Error X11DesktopView::attach(QWidget *host, ViewHandle view)
{
    if (!conn_ || !host || view != conn_->root) {
        return kInvalidParameter;
    }
    markDesktop(host);
    const auto self = static_cast<xcb_window_t>(handleOf(host));
    if (!isWindow(self)) {
        return kInvalidWindowHandle;
    }
    if (!hasType(self, conn_->typeDesktop)) {
        return kAccessDenied;
    }
    // Another program may draw the desktop already (a file manager's
    // desktop): ours goes above its window instead of under it.
    QStringList found;
    for (const std::uint32_t other : findOtherDesktops(topLevelOf(self))) {
        const std::uint32_t pid = pidOf(other);
        QString program;
        if (pid) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly)) {
                program = QString::fromLocal8Bit(comm.read(64)).trimmed();
            }
        }
        found << QStringLiteral("program=%1 class=%2 pid=%3 window=0x%4")
                     .arg(program.isEmpty() ? QStringLiteral("?") : program, classOf(other, true))
                     .arg(pid)
                     .arg(other, 0, 16);
    }
    otherDesktopText_ = found.join(QStringLiteral("; "));
    lower(host);
    return kOk;
}

std::vector<std::uint32_t> X11DesktopView::findOtherDesktops(std::uint32_t hostTop)
{
    std::vector<std::uint32_t> found;
    auto tree = reply(xcb_query_tree_reply(conn_->xcb, xcb_query_tree(conn_->xcb, conn_->root), nullptr));
    if (!tree) {
        return found;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const auto ownPid = static_cast<std::uint32_t>(::getpid());
    // Topmost first.
    for (int i = count - 1; i >= 0; --i) {
        const xcb_window_t w = children[i];
        if (w == hostTop || !viewable(w)) {
            continue;
        }
        xcb_window_t client = hasType(w, conn_->typeDesktop) ? w : 0;
        if (!client) {
            // A window manager's frame around the desktop window.
            auto inner = reply(xcb_query_tree_reply(conn_->xcb, xcb_query_tree(conn_->xcb, w), nullptr));
            if (inner) {
                const xcb_window_t *kids = xcb_query_tree_children(inner.get());
                for (int k = 0; k < xcb_query_tree_children_length(inner.get()) && !client; ++k) {
                    client = hasType(kids[k], conn_->typeDesktop) ? kids[k] : 0;
                }
            }
        }
        if (client && pidOf(client) != ownPid) {
            found.push_back(w);
        }
    }
    return found;
}

void X11DesktopView::restyle(QWidget *host, ViewHandle view)
{
    if (!conn_ || !host || view != conn_->root) {
        return;
    }
    markDesktop(host);
    const auto self = static_cast<xcb_window_t>(handleOf(host));
    const ViewAttachState state = attachState(host);
    if (state.valid && state.parent != view) {
        const QPoint origin = host->geometry().topLeft();
        xcb_reparent_window(conn_->xcb, self, conn_->root, static_cast<std::int16_t>(origin.x()),
                            static_cast<std::int16_t>(origin.y()));
    }
    lower(host);
}

bool X11DesktopView::isWindow(ViewHandle window)
{
    if (!conn_ || window == 0) {
        return false;
    }
    auto r = reply(xcb_get_window_attributes_reply(
        conn_->xcb, xcb_get_window_attributes(conn_->xcb, static_cast<xcb_window_t>(window)), nullptr));
    return r != nullptr;
}

ViewHandle X11DesktopView::handleOf(QWidget *host)
{
    return host ? static_cast<ViewHandle>(host->internalWinId()) : 0;
}

ViewAttachState X11DesktopView::attachState(QWidget *host)
{
    ViewAttachState state;
    const auto self = static_cast<xcb_window_t>(handleOf(host));
    if (!conn_ || !self) {
        return state;
    }
    auto tree = reply(xcb_query_tree_reply(conn_->xcb, xcb_query_tree(conn_->xcb, self), nullptr));
    if (!tree) {
        return state;
    }
    state.valid = true;
    state.parent = tree->parent;
    state.desktopType = hasType(self, conn_->typeDesktop);
    // A desktop window is never activated by a click.
    state.noActivate = state.desktopType;
    return state;
}

std::uint32_t X11DesktopView::topLevelOf(std::uint32_t window)
{
    // A window manager may have put the window into a frame of its own.
    for (int depth = 0; depth < 16 && window; ++depth) {
        auto tree = reply(xcb_query_tree_reply(conn_->xcb, xcb_query_tree(conn_->xcb, window), nullptr));
        if (!tree || tree->parent == conn_->root || tree->parent == 0) {
            return window;
        }
        window = tree->parent;
    }
    return window;
}

void X11DesktopView::lower(QWidget *host)
{
    const auto self = static_cast<xcb_window_t>(handleOf(host));
    if (!conn_ || !self) {
        return;
    }
    // No sync with Qt's connection here: a restack before Qt's own map request
    // reaches the server still holds once the window is mapped.
    const xcb_window_t top = topLevelOf(self);
    // Just above the topmost desktop window of another program, below
    // everything else; at the very bottom when there is none.
    const std::vector<std::uint32_t> others =
        otherDesktopText_.isEmpty() ? std::vector<std::uint32_t>() : findOtherDesktops(top);
    if (!others.empty()) {
        const std::uint32_t values[] = {others.front(), XCB_STACK_MODE_ABOVE};
        xcb_configure_window(conn_->xcb, top, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(conn_->xcb, top, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    }
    xcb_flush(conn_->xcb);
}

void X11DesktopView::setBackgroundRow(const QImage &row)
{
    if (!conn_ || row.isNull() || row.width() < 1 || row.width() > 32767) {
        return;
    }
    const xcb_setup_t *setup = xcb_get_setup(conn_->xcb);
    xcb_screen_t *screen = nullptr;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == conn_->root) {
            screen = it.data;
        }
    }
    // 32-bit pixels in the server's byte order are what a true-colour root of
    // depth 24 or 32 takes; other displays keep their own background.
    bool thirtyTwoBits = false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (screen && f.data->depth == screen->root_depth) {
            thirtyTwoBits = f.data->bits_per_pixel == 32;
        }
    }
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32) || !thirtyTwoBits ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return;
    }
    conn_->row = row.copy(0, 0, row.width(), 1).convertToFormat(QImage::Format_RGB32);
    conn_->rowDepth = screen->root_depth;
    showRow(conn_->row);
}

void X11DesktopView::showRow(const QImage &pixels)
{
    const std::uint8_t depth = conn_->rowDepth;
    const xcb_pixmap_t pixmap = xcb_generate_id(conn_->xcb);
    xcb_create_pixmap(conn_->xcb, depth, pixmap, conn_->root, static_cast<std::uint16_t>(pixels.width()), 1);
    const xcb_gcontext_t gc = xcb_generate_id(conn_->xcb);
    xcb_create_gc(conn_->xcb, gc, pixmap, 0, nullptr);
    xcb_put_image(conn_->xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(pixels.width()), 1, 0, 0,
                  0, depth, static_cast<std::uint32_t>(pixels.width() * 4), pixels.constBits());
    xcb_free_gc(conn_->xcb, gc);
    // The root keeps the picture after the pixmap's name is gone.
    xcb_change_window_attributes(conn_->xcb, conn_->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_pixmap(conn_->xcb, pixmap);
    xcb_change_property(conn_->xcb, XCB_PROP_MODE_REPLACE, conn_->root, conn_->rowMarker, XCB_ATOM_CARDINAL, 32, 1,
                        &conn_->rowToken);
    xcb_clear_area(conn_->xcb, 0, conn_->root, 0, 0, 0, 0);
    xcb_flush(conn_->xcb);
}

// The root gets back its own background, unless another view of ours showed
// its row after this one (it does so again when that one goes). With the
// server held, no other view takes the root in between.
void X11DesktopView::giveBackRootBackground()
{
    xcb_connection_t *xcb = conn_->xcb;
    xcb_grab_server(xcb);
    if (rowOwner(xcb, conn_->root, conn_->rowMarker) == conn_->rowToken) {
        const std::uint32_t background = ownRootBackground(xcb, conn_->root);
        xcb_change_window_attributes(xcb, conn_->root, XCB_CW_BACK_PIXMAP, &background);
        xcb_delete_property(xcb, conn_->root, conn_->rowMarker);
        xcb_clear_area(xcb, 0, conn_->root, 0, 0, 0, 0);
    }
    xcb_ungrab_server(xcb);
    std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
}

QRect X11DesktopView::rootRect(std::uint32_t window)
{
    auto geo = reply(xcb_get_geometry_reply(conn_->xcb, xcb_get_geometry(conn_->xcb, window), nullptr));
    if (!geo) {
        return QRect();
    }
    auto tr = reply(xcb_translate_coordinates_reply(
        conn_->xcb, xcb_translate_coordinates(conn_->xcb, window, conn_->root, 0, 0), nullptr));
    const QPoint topLeft = tr ? QPoint(tr->dst_x, tr->dst_y) : QPoint(geo->x, geo->y);
    return QRect(topLeft, QSize(geo->width, geo->height));
}

QRect X11DesktopView::nativeRect(QWidget *host)
{
    const auto self = static_cast<xcb_window_t>(handleOf(host));
    if (!conn_ || !self) {
        return QRect();
    }
    // As the server has it now; Qt may still hold a change it has not sent.
    return rootRect(self);
}

bool X11DesktopView::hasType(std::uint32_t window, std::uint32_t type)
{
    auto r = reply(xcb_get_property_reply(
        conn_->xcb, xcb_get_property(conn_->xcb, 0, window, conn_->windowType, XCB_ATOM_ATOM, 0, 32), nullptr));
    if (!r || r->format != 32) {
        return false;
    }
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i) {
        if (atoms[i] == type) {
            return true;
        }
    }
    return false;
}

QString X11DesktopView::classOf(std::uint32_t window, bool searchChildren)
{
    auto r = reply(xcb_get_property_reply(
        conn_->xcb, xcb_get_property(conn_->xcb, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
    if (r && xcb_get_property_value_length(r.get()) > 0) {
        // WM_CLASS holds the instance name and the class name, each ending in NUL.
        const char *value = static_cast<const char *>(xcb_get_property_value(r.get()));
        const int length = xcb_get_property_value_length(r.get());
        const int first = static_cast<int>(strnlen(value, static_cast<std::size_t>(length)));
        if (first + 1 < length) {
            return QString::fromLocal8Bit(value + first + 1, static_cast<int>(strnlen(value + first + 1, length - first - 1)))
                .left(255);
        }
        return QString::fromLocal8Bit(value, first).left(255);
    }
    if (searchChildren) {
        // A frame of a window manager: the class of the client inside.
        auto tree = reply(xcb_query_tree_reply(conn_->xcb, xcb_query_tree(conn_->xcb, window), nullptr));
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                const QString name = classOf(children[i], false);
                if (!name.isEmpty()) {
                    return name;
                }
            }
        }
    }
    return QString();
}

std::uint32_t X11DesktopView::pidOf(std::uint32_t window)
{
    auto r = reply(xcb_get_property_reply(
        conn_->xcb, xcb_get_property(conn_->xcb, 0, window, conn_->wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) {
        return 0;
    }
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(r.get()));
}

bool X11DesktopView::viewable(std::uint32_t window)
{
    auto r = reply(xcb_get_window_attributes_reply(conn_->xcb, xcb_get_window_attributes(conn_->xcb, window), nullptr));
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

QString X11DesktopView::describeWindow(ViewHandle window)
{
    if (!conn_ || !isWindow(window)) {
        return QStringLiteral("0x0");
    }
    const auto w = static_cast<xcb_window_t>(window);
    return describeWindowText(window, classOf(w, true), rootRect(w));
}

ViewHandle X11DesktopView::foregroundWindow()
{
    if (!conn_) {
        return 0;
    }
    auto active = reply(xcb_get_property_reply(
        conn_->xcb, xcb_get_property(conn_->xcb, 0, conn_->root, conn_->activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (active && active->format == 32 && xcb_get_property_value_length(active.get()) >= 4) {
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(active.get()));
    }
    if (auto focus = reply(xcb_get_input_focus_reply(conn_->xcb, xcb_get_input_focus(conn_->xcb), nullptr))) {
        return focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? focus->focus : 0;
    }
    return 0;
}

void X11DesktopView::activateWindow(ViewHandle window)
{
    if (!conn_ || !window) {
        return;
    }
    // The window manager's activation request; without one, the input focus.
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = conn_->activeWindow;
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn_->xcb, 0, conn_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_set_input_focus(conn_->xcb, XCB_INPUT_FOCUS_POINTER_ROOT, static_cast<xcb_window_t>(window), XCB_CURRENT_TIME);
    xcb_flush(conn_->xcb);
}

QString X11DesktopView::describeFocus()
{
    if (!conn_) {
        return QStringLiteral("fg=0x0 under=0x0 capture=0x0 menuOwner=0x0");
    }
    const ViewHandle foreground = foregroundWindow();
    ViewHandle under = 0;
    if (auto pointer = reply(xcb_query_pointer_reply(conn_->xcb, xcb_query_pointer(conn_->xcb, conn_->root), nullptr))) {
        under = pointer->child;
    }
    // X tells no client who holds a grab, and menus own no window of their own.
    return QStringLiteral("fg=%1 under=%2 capture=0x0 menuOwner=0x0").arg(describeWindow(foreground), describeWindow(under));
}

QString X11DesktopView::describeZOrder(QWidget *host)
{
    if (!conn_) {
        return describeZOrderText(0, -1, -1, -1, QString());
    }
    const auto self = static_cast<xcb_window_t>(handleOf(host));
    const xcb_window_t hostTop = self ? topLevelOf(self) : 0;
    auto tree = reply(xcb_query_tree_reply(conn_->xcb, xcb_query_tree(conn_->xcb, conn_->root), nullptr));
    if (!tree) {
        return describeZOrderText(0, -1, -1, -1, QString());
    }
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const auto ownPid = static_cast<std::uint32_t>(::getpid());
    int total = 0;
    int hostIndex = -1;
    int panel = -1;
    int firstApp = -1;
    QString firstAppClass;
    // The tree lists the children bottom to top; index 0 is the topmost.
    for (int i = count - 1; i >= 0; --i) {
        const xcb_window_t w = children[i];
        if (!viewable(w)) {
            continue;
        }
        if (w == hostTop) {
            hostIndex = total;
        } else if (hasType(w, conn_->typeDock)) {
            panel = total;
        } else if (firstApp < 0 && pidOf(w) != ownPid) {
            firstApp = total;
            firstAppClass = classOf(w, true);
        }
        ++total;
    }
    return describeZOrderText(total, hostIndex, panel, firstApp, firstAppClass);
}

} // namespace platform
