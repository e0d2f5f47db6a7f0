/*
 * Asks the X server who owns the compositing manager's selection, over a connection opened for
 * this one call and closed before returning.
 */
#include "platform/gui/X11Compositor.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace platform {

int x11CompositorRunning(const char *displayName)
{
    const char *display = displayName && *displayName ? displayName : std::getenv("DISPLAY");
    if (!display || !*display) {
        return -1;
    }
    int screen = 0;
    xcb_connection_t *xcb = xcb_connect(display, &screen);
    // A failed xcb_connect still hands back a connection object, which must be disconnected to
    // free it.
    if (!xcb || xcb_connection_has_error(xcb)) {
        if (xcb) {
            xcb_disconnect(xcb);
        }
        return -1;
    }
    // The screen number comes from the display string: ":0.1" gives "_NET_WM_CM_S1".
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // Stays -1 when either reply is missing, so a failed request is not reported as "no
    // compositor".
    int result = -1;
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, uint16_t(name.size()), name.c_str()), nullptr);
    if (atom) {
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(xcb, xcb_get_selection_owner(xcb, atom->atom), nullptr);
        if (owner) {
            result = owner->owner != XCB_NONE ? 1 : 0;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(xcb);
    return result;
}

} // namespace platform
