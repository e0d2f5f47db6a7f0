/*
 * Finds the box around an image's visible pixels, then crops, turns and scales it. Cropping comes
 * first so that transparent margins don't shrink the result.
 */
#include "dovrel/boxes/chrome/TrimmedIconPixmap.h"

#include <QImage>
#include <QTransform>

QPixmap loadTrimmedIconPixmap(const QString &path, double angle, const QSize &size)
{
    // The scan below reads each pixel as a QRgb, which needs this format. A failed load stays null
    // through the conversion.
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
        return QPixmap();
    }
    int left = image.width();
    int top = image.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return QPixmap();
    }
    // Both corners are inclusive: left 3 and right 10 give 8 columns.
    const QPixmap cropped = QPixmap::fromImage(image.copy(QRect(QPoint(left, top), QPoint(right, bottom))));
    const QPixmap rotated = cropped.transformed(QTransform().rotate(angle, Qt::ZAxis), Qt::SmoothTransformation);
    return rotated.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
