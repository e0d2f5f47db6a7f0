/*
 * Draws item labels from a process-wide cache of rendered pictures, so repeated paints need not
 * render the text again. Drawing picks a style and a size in device pixels, and the cache is then
 * asked for the picture under a key built from the text, size, font and style. A miss renders the
 * label, crops it to its visible pixels and stores it with the crop's offset, which drawing adds
 * back to the position. The cache has no lock.
 */
#include "dovrel/items/labels/LabelCache.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

QHash<QString, CachedLabel> &labelCache()
{
    // Never destroyed: pictures must not be freed after the application.
    static auto *cache = new QHash<QString, CachedLabel>;
    return *cache;
}

} // namespace

namespace labelcache_detail {

QString cacheKey(const QString &text, const QSize &size, const QFont &font, const LabelStyle &style)
{
    // Built by appending: this runs for every label of every repaint.
    const QChar separator(0x1F);
    const QString fontKey = font.key();
    QString key;
    key.reserve(text.size() + fontKey.size() + 64);
    // The separator keeps neighbouring fields apart: without it 12 followed by 3 would read the
    // same as 1 followed by 23.
    key.append(text).append(separator).append(fontKey);
    const auto number = [&key, separator](qint64 value) { key.append(separator).append(QString::number(value)); };
    number(size.width());
    number(size.height());
    number(style.textColor.rgba());
    number(style.shadowOn ? 1 : 0);
    // With the shadow off its colour is written as 0, so styles differing only in that colour
    // share one entry.
    number(style.shadowOn ? style.shadowColor.rgba() : 0u);
    number(style.shadowOffset);
    number(style.shadowBlur);
    number(style.shadowOpacity);
    number(style.textGamma);
    number(style.shadowGamma);
    return key;
}

QRect inkedRect(const QImage &image)
{
    // Without an alpha channel every pixel counts as inked, so the whole image is kept.
    if (image.isNull() || !image.hasAlphaChannel()) {
        return image.rect();
    }
    // Rows are read as 32-bit QRgb values below, so other formats are converted first.
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int left = argb.width(), right = -1, top = argb.height(), bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 0) {
                if (first < 0) {
                    first = x;
                }
                last = x;
            }
        }
        if (first >= 0) {
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = y;
        }
    }
    // No inked pixel leaves right at -1, and the empty rectangle tells the caller there is nothing
    // to draw.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

int cacheCount()
{
    return labelCache().size();
}

bool cacheHas(const QString &key)
{
    return labelCache().contains(key);
}

void clearCache()
{
    labelCache().clear();
}

} // namespace labelcache_detail

CachedLabel cachedLabel(const QString &text, const QSize &size, const QFont &font, const LabelStyle &style)
{
    QHash<QString, CachedLabel> &cache = labelCache();
    const QString key = labelcache_detail::cacheKey(text, size, font, style);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return found.value();
    }
    const QImage canvas = renderLabelImage(text, size, font, style);
    // A failed rendering is not stored, so the next call tries again.
    if (canvas.isNull()) {
        return CachedLabel();
    }
    CachedLabel label;
    const QRect inked = labelcache_detail::inkedRect(canvas);
    // A fully transparent label is stored with a null pixmap, which spares rendering it again;
    // drawItemLabel skips it.
    if (!inked.isEmpty()) {
        label.pixmap = QPixmap::fromImage(inked == canvas.rect() ? canvas : canvas.copy(inked));
        label.offset = inked.topLeft();
    }
    // A full cache is emptied at once, and labels still needed are rendered anew at their next
    // use. Labels already returned are copies and stay valid.
    if (cache.size() >= kLabelCacheLimit) {
        cache.clear();
    }
    cache.insert(key, label);
    return label;
}

void drawItemLabel(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, const QColor &color,
                   bool shadow)
{
    if (!painter || rect.isEmpty() || text.isEmpty()) {
        return;
    }
    LabelStyle style = defaultLabelStyle();
    style.textColor = color;
    if (!shadow) {
        style.shadowOn = false;
        style.textGamma = 100;
    }
    const int shift = style.shadowOn ? std::max(0, style.shadowBlur) : 0;
    // Where the toolkit scales the window (QT_SCALE_FACTOR and the like) the
    // label is rendered at the device's pixels, not at 1x and blown up.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (ratio > 1.0) {
        QFont deviceFont = iconTitleHFont(font);
        deviceFont.setPixelSize(std::max(1, qRound(deviceFont.pixelSize() * ratio)));
        LabelStyle deviceStyle = style;
        deviceStyle.shadowBlur = qRound(style.shadowBlur * ratio);
        deviceStyle.shadowOffset = qRound(style.shadowOffset * ratio);
        const QSize deviceSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
        CachedLabel label = cachedLabel(text, deviceSize, deviceFont, deviceStyle);
        if (label.pixmap.isNull()) {
            return;
        }
        // The label is a copy and QPixmap detaches on this change, so the cached picture keeps its
        // own ratio.
        label.pixmap.setDevicePixelRatio(ratio);
        const qreal deviceShift = deviceStyle.shadowOn ? std::max(0, deviceStyle.shadowBlur) : 0;
        // Offset and blur are in device pixels and are divided back to painter units. At ratio 2,
        // with offset (6, 10) and a device blur of 8, the picture moves by (-1, 1).
        painter->drawPixmap(QPointF(rect.topLeft()) + (QPointF(label.offset) - QPointF(deviceShift, deviceShift)) / ratio,
                            label.pixmap);
        return;
    }
    const CachedLabel label = cachedLabel(text, rect.size(), font, style);
    if (label.pixmap.isNull()) {
        return;
    }
    // Moves back by the blur margin, then forward by the cropped part: for a rectangle at (10,
    // 20), blur 4 and offset (3, 5), the picture lands at (9, 21).
    painter->drawPixmap(rect.topLeft() - QPoint(shift, shift) + label.offset, label.pixmap);
}
