#pragma once
// A private connection to an X display, for the parts of the platform layer
// that talk to the X server themselves (global hot keys, the desktop view).
#include <xcb/xcb.h>

namespace platform {

// Connects to `displayName` (nullptr or empty: $DISPLAY) and finds the root
// window of its screen. A busy server that turns the connection away is tried
// again for up to a second. Null when there is no display to reach.
xcb_connection_t *openXcbDisplay(const char *displayName, xcb_window_t *root);

} // namespace platform
