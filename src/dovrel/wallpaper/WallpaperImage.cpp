/*
 * Makes monitor-sized pictures from files, colours and gradients, and holds the blur, dim and
 * pixel format steps used with them. The configured pictures and the fill and span placements
 * share coverDraw as their crop. A null image means failure, which lets the caller go on to
 * another source. Nothing is kept between calls.
 */
#include "dovrel/wallpaper/WallpaperImage.h"

#include "dovrel/wallpaper/WallpaperConfig.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Relatively wider: W / H > w / h, compared without rounding.
bool areaIsWider(const QSize &area, const QSize &picture)
{
    // A 1920 x 1080 area against a 1600 x 1200 picture compares 2304000 > 1728000 and is wider.
    // Equal proportions give false. The 64-bit products keep large pictures from overflowing.
    return qint64(area.width()) * picture.height() > qint64(picture.width()) * area.height();
}

// An image of `area` filled with `background` that receives the picture
// (tiled or cover-drawn) and is drawn onto `canvas` at `offset`.
void drawAcrossDesktop(QImage &canvas, const QImage &picture, const QColor &background, const QRect &area,
                       const QPoint &offset, bool tile)
{
    if (area.isEmpty()) {
        return;
    }
    QImage desktop(area.size(), QImage::Format_RGB32);
    desktop.fill(background);
    if (tile) {
        // The tile steps are the picture's own size, so the picture must not be null: a step of 0
        // would never end. The caller has checked that.
        QPainter p(&desktop);
        for (int y = 0; y < desktop.height(); y += picture.height()) {
            for (int x = 0; x < desktop.width(); x += picture.width()) {
                p.drawImage(x, y, picture);
            }
        }
    } else {
        coverDraw(desktop, picture, desktop.rect());
    }
    QPainter p(&canvas);
    // For a monitor at x = 1920 in a desktop starting at 0, the offset is -1920; the canvas edges
    // cut off what belongs to other monitors.
    p.drawImage(offset, desktop);
}

} // namespace

void coverDraw(QImage &target, const QImage &picture, const QRect &rect)
{
    if (target.isNull() || picture.isNull() || rect.isEmpty()) {
        return;
    }
    const int W = rect.width();
    const int H = rect.height();
    QImage scaled;
    QPoint at;
    if (areaIsWider(rect.size(), picture.size())) {
        scaled = picture.scaledToWidth(W, Qt::SmoothTransformation);
        // 1600 x 1200 over 1920 x 1080 becomes 1920 x 1440, and (1080 - 1440) / 3 = -120 cuts 120
        // rows at the top and 240 at the bottom.
        at = QPoint(0, (H - scaled.height()) / 3);
    } else {
        scaled = picture.scaledToHeight(H, Qt::SmoothTransformation);
        // 3000 x 1000 over 1920 x 1080 becomes 3240 x 1080 at x = -660.
        at = QPoint((W - scaled.width()) / 2, 0);
    }
    QPainter p(&target);
    // The scaled picture overflows `rect`; the clip protects the rest of a larger target.
    p.setClipRect(rect);
    p.drawImage(rect.topLeft() + at, scaled);
}

QImage keptWallpaperImage(const QImage &image)
{
    if (image.isNull() || image.hasAlphaChannel() || image.format() == QImage::Format_RGB888) {
        return image;
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage applyWallpaperBlur(const QImage &image, int blur)
{
    if (blur <= 0 || image.isNull() || blur / 6 == 0) {
        return image;
    }
    // Blur 12 gives 3, so 1920 x 1080 passes through 640 x 360. The max(1, ...) below keeps very
    // small pictures from getting a side of 0.
    const int f = std::min(blur / 6 + 1, 8);
    const QImage small = image.scaled(std::max(1, image.width() / f), std::max(1, image.height() / f),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.isNull()) {
        return image;
    }
    return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void applyWallpaperDim(QPainter &painter, const QRect &rect, double dim)
{
    if (dim <= 0 || rect.isEmpty()) {
        return;
    }
    painter.save();
    // A dim of 0.4 gives alpha 102.
    painter.fillRect(rect, QColor(0, 0, 0, static_cast<int>(std::lround(std::min(dim, 1.0) * 255))));
    painter.restore();
}

QImage renderConfiguredImage(const QSize &size, const MonitorWallpaper &settings, const QString &imageFile,
                             QString &label)
{
    // Cleared first, so every null result leaves an empty label.
    label.clear();
    if (size.isEmpty()) {
        return {};
    }
    if (settings.mode == MonitorWallpaper::LegacySolid) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(settings.solid);
        label = QStringLiteral("solid");
        return image;
    }
    if (settings.mode == MonitorWallpaper::LegacyGradient) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and gradient colours with alpha would blend with
        // them.
        image.fill(Qt::transparent);
        QLinearGradient gradient(0, 0, 0, size.height());
        gradient.setColorAt(0, settings.gradientFrom);
        gradient.setColorAt(1, settings.gradientTo);
        QPainter p(&image);
        p.fillRect(image.rect(), gradient);
        label = QStringLiteral("gradient");
        return image;
    }
    if (imageFile.isEmpty()) {
        return {};
    }
    const QImage picture(imageFile);
    if (picture.isNull()) {
        return {};
    }
    QImage image(size, QImage::Format_RGB32);
    // Black shows through where the picture itself is transparent.
    image.fill(Qt::black);
    coverDraw(image, picture, image.rect());
    label = imageFile;
    return image;
}

QImage renderPositionedImage(const QString &file, int position, const QColor &background, const QRect &monitor,
                             const QRect &virtualDesktop)
{
    const QSize size = monitor.size();
    if (size.isEmpty() || file.isEmpty()) {
        return {};
    }
    const QImage picture(file);
    if (picture.isNull()) {
        return {};
    }
    const int W = size.width();
    const int H = size.height();
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(background);
    const QPoint desktopOffset(virtualDesktop.left() - monitor.left(), virtualDesktop.top() - monitor.top());
    switch (position) {
    case PosCenter: {
        QPainter p(&canvas);
        // Never scaled: a picture larger than the monitor gets negative offsets and loses equal
        // parts on opposite sides.
        p.drawImage((W - picture.width()) / 2, (H - picture.height()) / 2, picture);
        break;
    }
    case PosTile:
        drawAcrossDesktop(canvas, picture, background, virtualDesktop, desktopOffset, true);
        break;
    case PosFit: {
        QPainter p(&canvas);
        // The opposite choice to coverDraw, so the whole picture stays visible: 1600 x 1200 on
        // 1920 x 1080 becomes 1440 x 1080 at x = 240, with background on both sides.
        if (areaIsWider(size, picture.size())) {
            const QImage scaled = picture.scaledToHeight(H, Qt::SmoothTransformation);
            p.drawImage((W - scaled.width()) / 2, 0, scaled);
        } else {
            const QImage scaled = picture.scaledToWidth(W, Qt::SmoothTransformation);
            p.drawImage(0, (H - scaled.height()) / 2, scaled);
        }
        break;
    }
    case PosFill:
        coverDraw(canvas, picture, canvas.rect());
        break;
    case PosSpan:
        drawAcrossDesktop(canvas, picture, background, virtualDesktop, desktopOffset, false);
        break;
    default: // stretch, and any value it does not know
        // Replaces the canvas, background included, so transparent parts of the picture stay
        // transparent.
        canvas = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        break;
    }
    if (canvas.size() != size) {
        QImage sized(size, QImage::Format_ARGB32_Premultiplied);
        sized.fill(Qt::transparent);
        QPainter p(&sized);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(sized.rect(), canvas);
        p.end();
        canvas = sized;
    }
    return canvas;
}
