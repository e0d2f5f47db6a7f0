#include "dovrel/items/labels/LabelCache.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

QHash<QString, QPixmap> &labelCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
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
    key.append(text).append(separator).append(fontKey);
    const auto number = [&key, separator](qint64 value) { key.append(separator).append(QString::number(value)); };
    number(size.width());
    number(size.height());
    number(style.textColor.rgba());
    number(style.shadowOn ? 1 : 0);
    number(style.shadowOn ? style.shadowColor.rgba() : 0u);
    number(style.shadowOffset);
    number(style.shadowBlur);
    number(style.shadowOpacity);
    number(style.textGamma);
    number(style.shadowGamma);
    return key;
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

QPixmap cachedLabelPixmap(const QString &text, const QSize &size, const QFont &font, const LabelStyle &style)
{
    QHash<QString, QPixmap> &cache = labelCache();
    const QString key = labelcache_detail::cacheKey(text, size, font, style);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return found.value();
    }
    const QPixmap pixmap = QPixmap::fromImage(renderLabelImage(text, size, font, style));
    if (pixmap.isNull()) {
        return pixmap;
    }
    if (cache.size() >= kLabelCacheLimit) {
        cache.clear();
    }
    cache.insert(key, pixmap);
    return pixmap;
}

void drawItemLabel(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, const QColor &color)
{
    if (!painter || rect.isEmpty() || text.isEmpty()) {
        return;
    }
    LabelStyle style = defaultLabelStyle();
    style.textColor = color;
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
        QPixmap pixmap = cachedLabelPixmap(text, deviceSize, deviceFont, deviceStyle);
        if (pixmap.isNull()) {
            return;
        }
        pixmap.setDevicePixelRatio(ratio);
        const qreal deviceShift = (deviceStyle.shadowOn ? std::max(0, deviceStyle.shadowBlur) : 0) / ratio;
        painter->drawPixmap(QPointF(rect.topLeft()) - QPointF(deviceShift, deviceShift), pixmap);
        return;
    }
    const QPixmap pixmap = cachedLabelPixmap(text, rect.size(), font, style);
    if (pixmap.isNull()) {
        return;
    }
    painter->drawPixmap(rect.topLeft() - QPoint(shift, shift), pixmap);
}
