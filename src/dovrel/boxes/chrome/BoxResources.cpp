/*
 * Loads the box images once their resource is registered, and recolours pictures by filling them
 * through their own alpha.
 */
#include "dovrel/boxes/chrome/BoxResources.h"

#include <QImage>
#include <QPainter>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace, hence a global static function.
static void registerBoxResources()
{
    Q_INIT_RESOURCE(boxes);
}

void initBoxResources()
{
    // The initialiser of a local static runs once, so later calls cost nothing.
    static const bool done = (registerBoxResources(), true);
    (void)done;
}

QPixmap tintedPixmap(const QPixmap &pixmap, const QColor &colour)
{
    if (pixmap.isNull()) {
        return QPixmap();
    }
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QColor ink = colour;
    // SourceIn multiplies both alphas; an opaque ink leaves a pixel of alpha 128 at 128.
    ink.setAlpha(255);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), ink);
    painter.end();
    QPixmap tinted = QPixmap::fromImage(image);
    // Keeps the logical size of a high-density picture.
    tinted.setDevicePixelRatio(pixmap.devicePixelRatioF());
    return tinted;
}

QPixmap tintedBoxPicture(const QString &resource, const QColor &colour)
{
    initBoxResources();
    return tintedPixmap(QPixmap(resource), colour);
}
