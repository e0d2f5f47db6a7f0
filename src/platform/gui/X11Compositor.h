#pragma once
// Whether a compositing manager runs on an X display: it owns the selection
// "_NET_WM_CM_S<screen>". Without one, the see-through parts of a window
// show whatever the screen held there, not what lies under it.

namespace platform {

// 1 a compositing manager owns the selection of the display's default screen,
// 0 none does, -1 the display cannot be reached (nullptr or "": $DISPLAY).
int x11CompositorRunning(const char *displayName);

} // namespace platform
