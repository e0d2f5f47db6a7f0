#pragma once
// What a text painted on a panel looks like in a screenshot: the pixel that
// stands out most from the panel, whatever anti-aliasing did to the rest.
// Shared by the tests of the boxes' and the toolbox's text colours.
#include "dovrel/boxes/chrome/BoxTextPalette.h"

#include <QColor>
#include <QImage>
#include <QRect>

// The colour among `area`'s pixels of `shot` that stands out most from
// `ground` (`ground` itself when none differs).
inline QColor mostDistinctInk(const QImage &shot, const QRect &area, const QColor &ground)
{
    QColor best = ground;
    double bestRatio = 1.0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const double ratio = contrastRatio(c, ground);
            if (ratio > bestRatio) {
                bestRatio = ratio;
                best = c;
            }
        }
    }
    return best;
}
