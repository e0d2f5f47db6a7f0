#pragma once
// What an X server's screen shows, read from its root window: the pixels a
// person would see, whatever window or compositor drew them.
#include <QImage>
#include <QRect>

#include <string>

namespace dvtest {

// The pixels of `rect` on the first screen of `display` (":N"; "" for the
// DISPLAY of the environment), at 24-bit depth. A null image when the server
// cannot be reached or the rectangle does not lie on the screen.
QImage grabRootWindow(const std::string &display, const QRect &rect);

} // namespace dvtest
