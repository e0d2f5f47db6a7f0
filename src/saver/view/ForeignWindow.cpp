/*
 * Answers questions about another program's window over a private X server connection that lives
 * as long as the object. Each query is a blocking round trip, and its reply is a malloc'd block
 * that must be released with free. Without a usable connection each query returns false, just as
 * it does for a window that no longer exists.
 */
#include "saver/view/ForeignWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vx {

ForeignWindow::ForeignWindow()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return;
    }
    connection_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when connecting fails, and that object must still be
    // disconnected. Setting the pointer to null afterwards is what the queries and the destructor
    // test for.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

ForeignWindow::~ForeignWindow()
{
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

bool ForeignWindow::IsWindow(std::uint64_t id) const
{
    // X11 ids are 32 bits wide. Without the upper bound the cast below would cut 0x100000005 down
    // to 5 and ask about an unrelated window.
    if (!connection_ || id == 0 || id > 0xFFFFFFFFu) {
        return false;
    }
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, xcb_window_t(id)), nullptr);
    const bool ok = reply != nullptr;
    std::free(reply);
    return ok;
}

bool ForeignWindow::ClientSize(std::uint64_t id, QSize &size) const
{
    if (!connection_ || id == 0 || id > 0xFFFFFFFFu) {
        return false;
    }
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, xcb_drawable_t(id)), nullptr);
    if (!reply) {
        return false;
    }
    size = QSize(reply->width, reply->height);
    std::free(reply);
    return true;
}

// Combines two requests: the size from ClientSize, then the window's own point 0,0 translated to
// the root. The window can vanish between them, so the second reply is checked as well; `rect` is
// written only when both succeed.
bool ForeignWindow::RootRect(std::uint64_t id, QRect &rect) const
{
    QSize size;
    if (!ClientSize(id, size)) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, xcb_window_t(id), root, 0, 0), nullptr);
    if (!reply) {
        return false;
    }
    rect = QRect(QPoint(reply->dst_x, reply->dst_y), size);
    std::free(reply);
    return true;
}

bool ForeignWindow::IsVisibleAndNotMinimised(std::uint64_t id) const
{
    if (!connection_ || id == 0 || id > 0xFFFFFFFFu) {
        return false;
    }
    xcb_get_window_attributes_reply_t *attrs =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, xcb_window_t(id)), nullptr);
    if (!attrs) {
        return false;
    }
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped parent does not count.
    const bool viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attrs);
    if (!viewable) {
        return false;
    }
    // Atom numbers are assigned by the server at run time, so names have to be looked up. The 0
    // argument creates a name that does not exist yet.
    auto atom = [this](const char *name) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
    // The length 64 counts 32-bit units, so up to 64 state atoms are read. A window without the
    // property gives an empty list and counts as not minimised.
    xcb_get_property_reply_t *prop = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, xcb_window_t(id), state, XCB_ATOM_ATOM, 0, 64), nullptr);
    bool minimised = false;
    if (prop) {
        const int count = xcb_get_property_value_length(prop) / int(sizeof(xcb_atom_t));
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(prop));
        for (int i = 0; i < count; ++i) {
            minimised = minimised || atoms[i] == hidden;
        }
        std::free(prop);
    }
    return !minimised;
}

} // namespace vx
