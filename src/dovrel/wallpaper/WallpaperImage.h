#pragma once
// The picture routines of the CPU wallpaper: the cover crop, the cheap blur,
// dimming, the configured pictures and the six placements of a system
// wallpaper. Pure functions of their inputs; any thread.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
struct MonitorWallpaper;

// How the system places its wallpaper.
enum WallpaperPosition : int { PosCenter = 0, PosTile = 1, PosStretch = 2, PosFit = 3, PosFill = 4, PosSpan = 5 };

// Draws `picture` over `rect` of `target`, scaled (aspect kept) until it
// covers the area: a relatively wider area cuts a third of the overflow at
// the top and two thirds at the bottom; a narrower one cuts equal parts at
// both sides.
void coverDraw(QImage &target, const QImage &picture, const QRect &rect);

// Blur 6..40: scaled down by min(blur / 6 + 1, 8) and back, smooth.
// Below 6, or a null image: unchanged.
QImage applyWallpaperBlur(const QImage &image, int blur);

// The form a finished wallpaper is kept in for as long as it shows: an opaque
// picture as 24-bit RGB (three quarters of the memory of 32-bit pixels, the
// same colours; a 1920 x 1080 monitor keeps 6.2 MB instead of 8.3 MB). A
// picture with transparent parts stays as it is. Null stays null.
QImage keptWallpaperImage(const QImage &image);

// Black with alpha round(min(dim, 1) x 255) over the rectangle; nothing for dim <= 0.
void applyWallpaperDim(QPainter &painter, const QRect &rect, double dim);

// The picture of a legacy colour mode, or of `imageFile` cover-cropped to
// `size` for any other mode. Null when nothing could be made; `label` gets
// "solid", "gradient" or the file.
QImage renderConfiguredImage(const QSize &size, const MonitorWallpaper &settings, const QString &imageFile,
                             QString &label);

// A system wallpaper placed on one monitor. `monitor` and `virtualDesktop`
// are in global coordinates (tile and span run on across monitors). Null
// when the file does not load.
QImage renderPositionedImage(const QString &file, int position, const QColor &background, const QRect &monitor,
                             const QRect &virtualDesktop);
