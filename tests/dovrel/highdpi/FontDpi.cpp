// This program's screen shows fonts at 192 DPI, as "Xft.dpi: 192" in the X
// resources does on a 200 % desktop; QT_FONT_DPI does the same on every
// platform, the offscreen one included. It must be set before the
// application object exists, so it is set while the program loads.
#include <cstdlib>

namespace {
const bool fontDpiSet = ::setenv("QT_FONT_DPI", "192", 1) == 0;
} // namespace
