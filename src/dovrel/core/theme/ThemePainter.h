#pragma once
// Painting of themed panels (boxes, toolbox) and the image helpers they use.
#include <QPixmap>
#include <QSize>

class QColor;
class QPainter;
class QRectF;

// Paints a panel: the background pixmap, the theme image stretched over it,
// the fill colour on top, then the border. Returns the corner radius used
// (the requested one limited to half the shorter side, at least 0).
double paintThemePanel(QPainter &painter, const QRectF &rect, double radius, const QColor &fill, int borderWidth,
                       const QColor &borderColor, const QPixmap &background, const QPixmap &image);

// Scales `source` to cover `size` (aspect kept) and crops the middle.
QPixmap coverScaledPixmap(const QPixmap &source, const QSize &size);

// A softened copy: scaled down by `factor` (at most 8) and back up again.
QPixmap softenPixmap(const QPixmap &source, int factor);

// Keeps the last cover-scaled pixmap of a window's background image.
class ThemePixmapCache {
public:
    QPixmap scaled(const QPixmap &source, const QSize &size);

private:
    QPixmap pixmap_;
    QSize size_;
    qint64 key_ = 0;
};
