#pragma once
// Images, pixmaps and icons of desktop items: file and image-list icons, the
// elevation shield, faded drag pixmaps. Functions taking or giving QPixmap
// or QIcon run on the GUI thread only; the QImage ones on any thread.
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>

// Share of fully transparent pixels, 0..1; 1.0 for a null image.
double transparentFraction(const QImage &image);

// Every pixel that is not fully transparent gets `alpha` (0..255), colour kept.
QPixmap fadePixmap(const QPixmap &pixmap, int alpha);

// The icon of a path for lists and menus: a ".jpg", ".png" or ".ico" file
// shows its own picture; a shortcut or link the icon of its target.
QIcon iconForPath(const QString &path);

// Entry `index` of the image list chosen by `size` (32, 64, 128, 256, or a
// list number); null for an unknown entry or list. Any thread.
QImage imageListImage(int size, int index);
QIcon imageListIcon(int size, int index);

// The pictures of entry `index` at the list sizes 32, 64, 128 and 256 in this
// order, without a 256 x 256 picture that is more than 85 % transparent
// (a small icon padded into the largest list). Any thread.
QList<QImage> systemImagesOfIndex(int index);
// The same pictures as one icon.
QIcon systemIconOfIndex(int index);

// The elevation shield for an icon of `size` pixels: 22/48 of it, at least 8
// (48 gives 22, 16 gives 8); null for a size below 1. The picture comes from
// the user's shell-icon override when set, else it is our own drawn shield;
// an override set to an empty text turns shields off for the process.
// Cached in QPixmapCache under "dovrel/uac_shield/<pixels>".
QPixmap uacShieldPixmap(int size);

// Where a shortcut's overlay (its arrow) lies on an icon: in the icon's
// bottom-left corner at the overlay's own size `overlaySide`, but never wider
// than half the icon (8 px at least), so that the icon shows beside the arrow
// at every size: a 16 px icon gets an 8 px arrow, not a 16 px one over it all.
QRect shortcutOverlayRect(const QRect &iconRect, int overlaySide);
// A pixmap's width in the pixels of the painter's coordinates.
int logicalWidth(const QPixmap &pixmap);
// The overlay's picture for that place (null for a null icon).
QPixmap shortcutOverlayPixmap(const QIcon &overlay, const QRect &iconRect);

namespace pixmaphelpers_detail {
// Forgets that shields were turned off and drops the cached shields (tests).
void resetUacShieldState();
} // namespace pixmaphelpers_detail

// The drag images' name for fadePixmap.
inline QPixmap tintPixmap(const QPixmap &pixmap, int alpha)
{
    return fadePixmap(pixmap, alpha);
}
