#include "dovrel/core/ui/IconTitleFont.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// The system's icon-title font. This platform has no separate icon-title
// setting, so the application font stands for it.
QFont systemIconTitleFont()
{
    return QGuiApplication::font();
}

double screenLogicalDpiY()
{
    static const double dpi = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const double value = screen ? screen->logicalDotsPerInchY() : 0.0;
        return value > 0 ? value : 96.0;
    }();
    return dpi;
}

// The icon-title font's height in pixels as the screen shows it (12 when
// unknown). A font given in points takes the screen's logical DPI, as the
// toolkit renders it: at "Xft.dpi: 192" 9 points are 24 pixels, which the
// scaling below brings back to 12 pixels per unit of scale.
int systemIconTitleHeightPx(const QFont &font)
{
    if (font.pixelSize() > 0) {
        return font.pixelSize();
    }
    if (font.pointSizeF() > 0) {
        return int(std::lround(font.pointSizeF() * screenLogicalDpiY() / 72.0));
    }
    return 12;
}

int roundedAtLeastOne(double value)
{
    return std::max(1, int(std::lround(value)));
}

} // namespace

QFont iconTitleFontPt(double scale)
{
    QFont font = systemIconTitleFont();
    font.setPointSizeF(std::max(1.0, 9.0 * scale));
    return font;
}

QFont iconTitleFontScaled(double scale)
{
    QFont font = systemIconTitleFont();
    const int height = systemIconTitleHeightPx(font);
    font.setPixelSize(roundedAtLeastOne(height * scale * 96.0 / screenLogicalDpiY()));
    return font;
}

QFont iconTitleFontPx(double scale, int pixelSize)
{
    QFont font = systemIconTitleFont();
    font.setPixelSize(roundedAtLeastOne(pixelSize * scale));
    return font;
}
