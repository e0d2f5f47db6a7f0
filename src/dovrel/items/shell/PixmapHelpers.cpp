/*
 * Builds the pictures shown for desktop items from picture files, the system image lists and the
 * user's shell-icon setting. imageListImage fetches one list entry, systemImagesOfIndex gathers
 * that entry at several sizes, and the icon functions wrap the results. The shield goes its own
 * way, from registry value to scaled pixmap, and depends on two pieces of process-wide state: a
 * flag that turns shields off and Qt's pixmap cache. The overlay functions share one rectangle
 * calculation, so the arrow's size is decided in a single place.
 */
#include "dovrel/items/shell/PixmapHelpers.h"

#include "dovrel/items/shell/ShellShortcuts.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellLink.h"
#include "platform/gui/shell/ShellIcons.h"
#include "platform/gui/shell/SystemImageList.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPixmapCache>

#include <algorithm>
#include <atomic>

namespace {

const char *const kShellIconsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
const char *const kShieldValue = "77";
// A longer location text is treated as if the value were not set, so the drawn shield is used.
constexpr std::size_t kMaxShieldLocationBytes = 1022;
const int kListSizes[] = {32, 64, 128, 256};

// Set by shieldImage and tested first in uacShieldPixmap, which then returns null without looking
// at the cache or the registry again. Only resetUacShieldState clears it.
std::atomic<bool> uacShieldUnavailable{false};

// Lookup, insertion and removal must all build the key here, or the reset would miss cached
// shields.
QString shieldCacheKey(int pixels)
{
    return QStringLiteral("dovrel/uac_shield/%1").arg(pixels);
}

// The shield picture at `pixels`; false when shields are turned off.
bool shieldImage(int pixels, QImage &out)
{
    platform::RegValue value;
    const bool found = platform::Registry::getValue(platform::Hive::CurrentUser, kShellIconsKey, kShieldValue,
                                                    value) == platform::kOk &&
                       (value.type == platform::RegType::Sz || value.type == platform::RegType::ExpandSz) &&
                       value.text.size() <= kMaxShieldLocationBytes;
    // Testing found as well keeps two cases apart: a missing or unusable value means the drawn
    // shield, an empty text means no shield at all.
    if (found && value.text.empty()) {
        uacShieldUnavailable = true;
        return false;
    }
    // The image may still be null here when the location cannot be loaded. The result is true all
    // the same, because shields are not turned off, and uacShieldPixmap checks for null itself.
    out = found ? loadIconFromLocation(QString::fromStdString(value.text), pixels)
                : platform::drawBuiltinIcon(QStringLiteral("shield"), pixels);
    return true;
}

} // namespace

// Counts only pixels whose alpha is exactly 0; a faint pixel with alpha 1 counts as visible. For
// example, a 10 x 10 image with 25 such pixels gives 0.25.
double transparentFraction(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return 1.0;
    }
    if (!image.hasAlphaChannel()) {
        return 0.0;
    }
    // Premultiplied pixels keep their alpha where plain ones do: no conversion needed.
    const QImage::Format format = image.format();
    const bool direct = format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied;
    const QImage argb = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    qint64 transparent = 0;
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            transparent += qAlpha(line[x]) == 0;
        }
    }
    return double(transparent) / (double(width) * double(height));
}

// The alpha is set, not multiplied: with 128, pixels that had alpha 40 and 255 both end at 128.
// Fully transparent pixels are skipped, otherwise the empty background would appear as a tinted
// box.
QPixmap fadePixmap(const QPixmap &pixmap, int alpha)
{
    if (pixmap.isNull()) {
        return pixmap;
    }
    alpha = qBound(0, alpha, 255);
    // Plain ARGB32 is needed because the loop changes alpha alone; in a premultiplied format the
    // colour values would have to be rescaled with it.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
            }
        }
    }
    return QPixmap::fromImage(image);
}

QIcon iconForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const char *kind : {"jpg", "png", "ico"}) {
        if (suffix.contains(QLatin1String(kind), Qt::CaseInsensitive)) {
            // Only a regular file is loaded: opening a named pipe would wait for ever.
            const QPixmap picture = QFileInfo(path).isFile() ? QPixmap(path) : QPixmap();
            // A picture file that cannot be loaded gives an empty icon; the file icon provider is
            // not asked for it.
            QIcon icon;
            if (!picture.isNull()) {
                icon.addPixmap(picture, QIcon::Normal, QIcon::Off);
            }
            return icon;
        }
    }
    // The path itself is the subject unless a shortcut names an absolute target. A relative target
    // is passed over because QFileInfo would resolve it against the process's working directory.
    QString subject = QFileInfo(path).absoluteFilePath();
    platform::ShortcutInfo link;
    if (platform::shortcutKindOf(path.toStdString()) != platform::ShortcutKind::None &&
        platform::readShortcut(path.toStdString(), link) == platform::kOk && !link.target.empty() &&
        QFileInfo(QString::fromStdString(link.target)).isAbsolute()) {
        subject = QString::fromStdString(link.target);
    }
    const QFileIconProvider provider;
    return provider.icon(QFileInfo(subject));
}

QImage imageListImage(int size, int index)
{
    return platform::SystemImageList::image(size, index);
}

QIcon imageListIcon(int size, int index)
{
    const QImage image = imageListImage(size, index);
    QIcon icon;
    if (!image.isNull()) {
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

// Sizes without a picture are skipped, so the list can hold fewer than four images and a position
// in it does not tell the size.
QList<QImage> systemImagesOfIndex(int index)
{
    QList<QImage> images;
    for (int size : kListSizes) {
        const QImage image = imageListImage(size, index);
        if (image.isNull()) {
            continue;
        }
        // A 48 x 48 icon padded into 256 x 256 covers 2304 of 65536 pixels, about 96 %
        // transparent, and is dropped. A 128 x 128 one leaves 75 % transparent and stays.
        if (image.width() == 256 && image.height() == 256 && transparentFraction(image) > 0.85) {
            continue;
        }
        images.append(image);
    }
    return images;
}

QIcon systemIconOfIndex(int index)
{
    QIcon icon;
    for (const QImage &image : systemImagesOfIndex(index)) {
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

QRect shortcutOverlayRect(const QRect &iconRect, int overlaySide)
{
    const int width = iconRect.width();
    if (width <= 0 || iconRect.height() <= 0 || overlaySide <= 0) {
        return QRect();
    }
    // With a 32 px overlay, a 48 px icon gets 24 and a 16 px icon gets 8. The last bound matters
    // below 8 px: a 6 px icon gets 6, not 8.
    const int side = std::min({overlaySide, std::max(8, width / 2), width});
    return QRect(iconRect.left(), std::max(iconRect.top(), iconRect.bottom() - side), side, side);
}

// A 64 px wide pixmap with device pixel ratio 2 gives 32.
int logicalWidth(const QPixmap &pixmap)
{
    const qreal ratio = pixmap.devicePixelRatioF();
    return ratio > 0 ? qRound(pixmap.width() / ratio) : pixmap.width();
}

QPixmap shortcutOverlayPixmap(const QIcon &overlay, const QRect &iconRect)
{
    if (overlay.isNull() || iconRect.width() <= 0) {
        return QPixmap();
    }
    // actualSize can be smaller than the icon, and that natural width is what the rectangle
    // calculation limits. A width of 0 gives an empty rectangle and so a null pixmap.
    const QSize natural = overlay.actualSize(iconRect.size());
    const QRect place = shortcutOverlayRect(iconRect, natural.width());
    return place.isEmpty() ? QPixmap() : overlay.pixmap(place.size(), QIcon::Normal, QIcon::Off);
}

QPixmap uacShieldPixmap(int size)
{
    if (size <= 0 || uacShieldUnavailable) {
        return QPixmap();
    }
    // Adding 24, half the divisor, rounds to the nearest pixel: 32 gives 728 / 48 = 15, where
    // plain division would give 14.
    int pixels = (size * 22 + 24) / 48;
    if (pixels < 9) {
        pixels = 8;
    }
    QPixmap pixmap;
    if (QPixmapCache::find(shieldCacheKey(pixels), &pixmap)) {
        return pixmap;
    }
    QImage image;
    if (!shieldImage(pixels, image)) {
        return QPixmap();
    }
    pixmap = QPixmap::fromImage(image);
    // Keeping the aspect ratio means a picture that is not square stays shorter on one side than
    // the requested size.
    if (!pixmap.isNull() && pixmap.size() != QSize(pixels, pixels)) {
        pixmap = pixmap.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // A null result is not cached, so the next call tries to load the picture again.
    if (!pixmap.isNull()) {
        QPixmapCache::insert(shieldCacheKey(pixels), pixmap);
    }
    return pixmap;
}

namespace pixmaphelpers_detail {

void resetUacShieldState()
{
    uacShieldUnavailable = false;
    // QPixmapCache cannot remove by prefix, and clearing it would drop other code's pixmaps, so
    // the keys are removed one by one.
    for (int pixels = 1; pixels <= 512; ++pixels) {
        QPixmapCache::remove(shieldCacheKey(pixels));
    }
}

} // namespace pixmaphelpers_detail
