/*
 * Draws a themed panel in layers and prepares the pixmaps that go into it. paintThemePanel()
 * leaves the painter's state as it found it and scales only the theme image, so a background has
 * to arrive at the panel's size. coverScaledPixmap() makes such a pixmap, ThemePixmapCache saves
 * repeating that work on each repaint, and softenPixmap() gives a cheap blur.
 */
#include "dovrel/core/theme/ThemePainter.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>

double paintThemePanel(QPainter &painter, const QRectF &rect, double radius, const QColor &fill, int borderWidth,
                       const QColor &borderColor, const QPixmap &background, const QPixmap &image)
{
    // A 100 by 30 panel with radius 20 uses 15. Up to 0.5 the corners count as square and are
    // drawn without antialiasing, which keeps straight edges sharp.
    const double used = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2.0));
    const bool curved = used > 0.5;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, curved);
    QPainterPath outline;
    if (curved) {
        outline.addRoundedRect(rect, used, used, Qt::AbsoluteSize);
    } else {
        outline.addRect(rect);
    }
    // This inner save limits the clip to the fill layers; the border below is drawn without it.
    painter.save();
    painter.setClipPath(outline, Qt::ReplaceClip);
    if (!background.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(rect.topLeft(), background);
    }
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(rect, image, QRectF(image.rect()));
    }
    // The fill covers both pictures, so they show through only as far as its alpha allows.
    painter.fillRect(rect, fill);
    painter.restore();

    if (borderWidth > 0) {
        QPen pen(borderColor, borderWidth, Qt::SolidLine, Qt::FlatCap, curved ? Qt::RoundJoin : Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving in by half its width keeps the stroke inside
        // `rect`. Width 4 on radius 15 draws at inset 2 with radius 13.
        const double half = borderWidth / 2.0;
        const QRectF inner = rect.adjusted(half, half, -half, -half);
        if (curved) {
            const double r = std::max(0.0, used - half);
            painter.drawRoundedRect(inner, r, r, Qt::AbsoluteSize);
        } else {
            painter.drawRect(inner);
        }
    }
    painter.restore();
    return used;
}

QPixmap coverScaledPixmap(const QPixmap &source, const QSize &size)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0) {
        return QPixmap();
    }
    // The larger ratio covers both sides: 400x300 into 200x200 gives 2/3, so 267x200, and 33
    // columns are cut on the left. The max() below keeps rounding from falling short of `size`.
    const double s = std::max(double(size.width()) / source.width(), double(size.height()) / source.height());
    const int w = std::max(size.width(), int(std::lround(source.width() * s)));
    const int h = std::max(size.height(), int(std::lround(source.height() * s)));
    const QPixmap scaled = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return QPixmap();
    }
    const int left = (scaled.width() - size.width()) / 2;
    const int top = (scaled.height() - size.height()) / 2;
    return scaled.copy(left, top, size.width(), size.height());
}

QPixmap softenPixmap(const QPixmap &source, int factor)
{
    if (source.isNull() || source.width() == 0 || source.height() == 0) {
        return QPixmap();
    }
    if (factor <= 1) {
        return source;
    }
    factor = std::min(factor, 8);
    const QImage image = source.toImage();
    // Detail is lost in the small copy: 100 pixels at factor 4 pass through 25. At least one pixel
    // is kept per side.
    const QImage small = image.scaled(std::max(1, image.width() / factor), std::max(1, image.height() / factor),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.isNull()) {
        return QPixmap();
    }
    return QPixmap::fromImage(small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QPixmap ThemePixmapCache::scaled(const QPixmap &source, const QSize &size)
{
    if (source.isNull()) {
        pixmap_ = QPixmap();
        size_ = QSize();
        key_ = 0;
        return QPixmap();
    }
    // cacheKey() changes when a pixmap's contents do, so a new image of equal size is noticed too.
    // A null source empties the cache.
    if (pixmap_.isNull() || source.cacheKey() != key_ || size != size_) {
        pixmap_ = coverScaledPixmap(source, size);
        size_ = size;
        key_ = source.cacheKey();
    }
    return pixmap_;
}
