#pragma once
// Questions about a window of another program (the preview parent), asked of
// the X server directly. Window ids are X11 window ids.
#include <QRect>
#include <QSize>

#include <cstdint>

struct xcb_connection_t;

namespace vx {

class ForeignWindow {
public:
    ForeignWindow();
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;

    // True when the X server knows a window with that id.
    bool IsWindow(std::uint64_t id) const;
    // The window's client size; false when it is gone.
    bool ClientSize(std::uint64_t id, QSize &size) const;
    // The window's rectangle in root-window coordinates; false when it is gone.
    bool RootRect(std::uint64_t id, QRect &rect) const;
    // Visible (mapped, viewable) and not minimised (_NET_WM_STATE_HIDDEN).
    bool IsVisibleAndNotMinimised(std::uint64_t id) const;

private:
    xcb_connection_t *connection_ = nullptr;
};

} // namespace vx
