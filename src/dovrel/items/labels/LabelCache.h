#pragma once
// The process-wide cache of rendered labels, keyed by everything that changes
// a label's pixels (text, font, size, colours, shadow), so that a rename, a
// new scale or another theme colour renders anew while unchanged labels cost
// a hash lookup. Emptied as a whole when it reaches its limit, which holds a
// crowded desktop's labels (a smaller one would be turned over every frame).
// GUI thread.
#include "dovrel/items/labels/LabelRender.h"

#include <QPixmap>
#include <QRect>

class QPainter;

constexpr int kLabelCacheLimit = 2048;

// A rendered label as the cache keeps it: only the inked part of the label's
// canvas (renderLabelImage), and where that part lies in the canvas. A label
// uses a small share of its room (one short line in a box for two or three),
// so the cache holds a few kilobytes a label instead of the whole canvas.
struct CachedLabel {
    QPixmap pixmap; // null when nothing can be rendered or nothing is inked
    QPoint offset;  // the pixmap's top-left corner in the canvas, in pixels
};

// The rendered label through the cache; drawing `pixmap` at the canvas's
// origin plus `offset` gives the same pixels as drawing the whole canvas.
CachedLabel cachedLabel(const QString &text, const QSize &size, const QFont &font, const LabelStyle &style);

// Paints one label with the default style in `color`, placed so that the text
// lands in `rect` (the shadow margin lies outside it). Nothing for a null
// painter, an empty rectangle or an empty text. Without `shadow` (dark names
// on a light ground) the text goes without the dark shadow, its glyphs at
// their plain coverage.
void drawItemLabel(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, const QColor &color,
                   bool shadow = true);

namespace labelcache_detail {
QString cacheKey(const QString &text, const QSize &size, const QFont &font, const LabelStyle &style);
// The smallest rectangle holding every pixel of `image` whose alpha is not 0;
// empty when there is none.
QRect inkedRect(const QImage &image);
int cacheCount();
bool cacheHas(const QString &key);
void clearCache();
} // namespace labelcache_detail
