#include "platform/gui/XcbDisplay.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// A busy server can turn a connection away for a moment (full listen queue,
// too many clients): a few tries, a second at most, before giving up.
xcb_connection_t *connectToDisplay(const char *displayName, int *screenNumber)
{
    const int kAttempts = 5;
    const auto kPause = std::chrono::milliseconds(200);
    for (int attempt = 1;; ++attempt) {
        xcb_connection_t *xcb = xcb_connect(displayName, screenNumber);
        const int error = xcb ? xcb_connection_has_error(xcb) : XCB_CONN_ERROR;
        if (error == 0) {
            return xcb;
        }
        if (xcb) {
            xcb_disconnect(xcb);
        }
        // Only socket and setup failures may pass; a bad display name stays bad.
        if (error != XCB_CONN_ERROR || attempt == kAttempts) {
            return nullptr;
        }
        std::this_thread::sleep_for(kPause);
    }
}

} // namespace

xcb_connection_t *openXcbDisplay(const char *displayName, xcb_window_t *root)
{
    const char *display = displayName && *displayName ? displayName : std::getenv("DISPLAY");
    if (!display || !*display) {
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t *xcb = connectToDisplay(display, &screenNumber);
    if (!xcb) {
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(xcb));
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        xcb_disconnect(xcb);
        return nullptr;
    }
    *root = it.data->root;
    return xcb;
}

} // namespace platform
