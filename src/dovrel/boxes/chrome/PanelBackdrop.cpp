/*
 * Builds a small picture of the panel in the order its layers lie on screen, averages it into one
 * colour, and makes the text key that tells when that colour may have changed.
 */
#include "dovrel/boxes/chrome/PanelBackdrop.h"

#include <QRect>

#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/core/theme/ThemePainter.h"

#include <QImage>
#include <QPainter>

namespace {

// The panel is judged on a picture this many pixels wide and high.
constexpr int kSampleSide = 32;

} // namespace

const QColor kBareDesktop(16, 16, 20);

QColor panelBackdropColour(const QPixmap &wallpaper, const QColor &fill, const QColor &border, const QPixmap &image)
{
    QImage sample(kSampleSide, kSampleSide, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so this fill must come first; translucent layers then
    // blend into an opaque ground.
    sample.fill(kBareDesktop);
    {
        QPainter painter(&sample);
        if (!wallpaper.isNull()) {
            painter.drawPixmap(sample.rect(), wallpaper);
        }
        paintThemePanel(painter, QRectF(sample.rect()), 0, fill, 0, border, QPixmap(), image);
    }
    return meanColour(sample);
}

QString panelBackdropKey(const QRect &global, quint64 wallpaperGeneration)
{
    // A 300 x 200 panel at (100, 50) over generation 7 gives "100,50,300x200|7".
    return QStringLiteral("%1,%2,%3x%4|%5")
        .arg(global.x())
        .arg(global.y())
        .arg(global.width())
        .arg(global.height())
        .arg(wallpaperGeneration);
}
