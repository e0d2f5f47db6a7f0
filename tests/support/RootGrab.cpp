/*
 * Reads a rectangle of the root window over a connection opened for this one call; a failed
 * connection or request leaves the null image it starts with.
 */
#include "support/RootGrab.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace dvtest {

QImage grabRootWindow(const std::string &display, const QRect &rect)
{
    xcb_connection_t *c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    QImage out;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(rect.x()),
                                              std::int16_t(rect.y()), std::uint16_t(rect.width()),
                                              std::uint16_t(rect.height()), ~0u),
                                nullptr),
            &std::free);
        // Four bytes a pixel are expected, so 10 by 5 pixels need 200 bytes; a shorter reply gives
        // a null image.
        if (image && xcb_get_image_data_length(image.get()) >= rect.width() * rect.height() * 4) {
            // The QImage only wraps the reply's buffer, which is freed at the end of this block,
            // hence the deep copy.
            out = QImage(xcb_get_image_data(image.get()), rect.width(), rect.height(), rect.width() * 4,
                         QImage::Format_RGB32)
                      .copy();
        }
    }
    // xcb_connect returns an object even on failure, and it has to be released as well.
    xcb_disconnect(c);
    return out;
}

} // namespace dvtest
