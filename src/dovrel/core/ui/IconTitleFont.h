#pragma once
// The fonts of the desktop item labels, scaled by the program's own per-monitor scale.
#include <QFont>

// Point size 9 * scale (at least 1).
QFont iconTitleFontPt(double scale);
// The system icon-title pixel height (12 when unknown) * scale * 96 / the
// screen's vertical logical DPI, rounded (at least 1).
QFont iconTitleFontScaled(double scale);
// round(pixelSize * scale), at least 1.
QFont iconTitleFontPx(double scale, int pixelSize);
