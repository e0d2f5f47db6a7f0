/*
 * Paints wallpaper layers, each a video or a still image, through OpenGL and hands input to the
 * host window. setLayers() opens and drops decoders to match the layers; while the canvas is
 * visible, unpaused and has a video, the timer requests repaints, and paintGL() fetches frames,
 * uploads them and draws the layers with one shared TextureProgram. Textures no longer needed wait
 * in retired_ until paintGL() or the destructor has the GL context current. If a layer cannot be
 * drawn, the whole widget is painted with QPainter and the overlay callback instead.
 */
#include "dovrel/wallpaper/gl/WallpaperGlCanvas.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/wallpaper/GlWallpaperLog.h"
#include "dovrel/wallpaper/VideoCache.h"
#include "dovrel/wallpaper/VideoDecoder.h"
#include "dovrel/wallpaper/gl/TextureProgram.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

int roundInt(double v)
{
    return int(std::lround(v));
}

// Images are compared by cache key, not by pixels: copies of one QImage match cheaply, while the
// same picture loaded twice counts as a change.
bool sameLayer(const WallpaperLayer &a, const WallpaperLayer &b)
{
    if (a.rect != b.rect || a.videoPath != b.videoPath || a.image.isNull() != b.image.isNull()) {
        return false;
    }
    return a.image.isNull() || (a.image.cacheKey() == b.image.cacheKey() && a.image.size() == b.image.size());
}

} // namespace

CanvasVideo::CanvasVideo() = default;
CanvasVideo::~CanvasVideo() = default;

// No GL work happens here, as the context does not exist yet; TextureProgram builds its GL objects
// on the first draw.
WallpaperGlCanvas::WallpaperGlCanvas(QWidget *parent, IHostWindow *host, const QString &name, OverlayPainter overlay)
    : QOpenGLWidget(parent), host_(host), name_(name), overlay_(std::move(overlay)),
      frameTimer_(new QTimer(this)), program_(std::make_unique<TextureProgram>())
{
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    frameClock_.start();
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, &WallpaperGlCanvas::onFrameTick);
}

// The textures and the program can only be deleted with the context current, so this has to happen
// here, before the QOpenGLWidget base is torn down. If GL was never initialised, the GL calls are
// skipped, but the decoders are still deleted.
WallpaperGlCanvas::~WallpaperGlCanvas()
{
    frameTimer_->stop();
    const bool current = glReady_ && context();
    if (current) {
        makeCurrent();
    }
    for (CanvasVideo *video : qAsConst(videos_)) {
        if (current && video->texture) {
            glDeleteTextures(1, &video->texture);
        }
        delete video;
    }
    videos_.clear();
    if (current) {
        for (unsigned texture : qAsConst(retired_)) {
            glDeleteTextures(1, &texture);
        }
        for (const LayerTexture &layer : qAsConst(layerTextures_)) {
            if (layer.texture) {
                glDeleteTextures(1, &layer.texture);
            }
        }
        program_->release();
        doneCurrent();
    }
}

void WallpaperGlCanvas::scheduleRepaint()
{
    ++repaintRequests_;
    update();
}

// Unchanged layers return early, so repeated calls cost no decoder restart or repaint. A video
// layer only counts as unchanged while it has an entry in videos_; a file that failed to open is
// thus tried again on the next call, even with equal layers.
void WallpaperGlCanvas::setLayers(const QVector<WallpaperLayer> &layers)
{
    if (layers.size() == layers_.size()) {
        bool same = true;
        for (int i = 0; same && i < layers.size(); ++i) {
            same = sameLayer(layers[i], layers_[i]);
            if (same && !layers[i].videoPath.isEmpty()) {
                same = videos_.contains(layers[i].videoPath);
            }
        }
        if (same) {
            return;
        }
    }
    layers_ = layers;
    resizeLayerTextures();
    for (const WallpaperLayer &layer : qAsConst(layers_)) {
        if (!layer.videoPath.isEmpty()) {
            ensureDecoder(layer.videoPath);
        }
    }
    // Runs after the new decoders are opened, so a video used by both the old and the new layers
    // keeps its decoder and plays on.
    dropUnusedDecoders();
    updateFrameTimer();
    scheduleRepaint();
}

// Keeps layerTextures_ the same length as layers_, since drawStill() uses one index for both. It
// may run without a current context, so textures cut off the end are only put on the retired list.
// The remaining records keep their textures even if their image changed; drawStill() notices that
// by the cache key.
void WallpaperGlCanvas::resizeLayerTextures()
{
    while (layerTextures_.size() > layers_.size()) {
        if (layerTextures_.last().texture) {
            retired_.append(layerTextures_.last().texture);
        }
        layerTextures_.removeLast();
    }
    layerTextures_.resize(layers_.size());
}

// The dim is handed to the shader at draw time, so a new value needs a repaint but no new upload.
void WallpaperGlCanvas::setDim(double dim)
{
    dim_ = dim;
    scheduleRepaint();
}

void WallpaperGlCanvas::setFrameInterval(int ms)
{
    // A stopped timer picks the value up when updateFrameTimer() next starts it.
    frameInterval_ = ms;
    if (frameTimer_->isActive()) {
        updateFrameTimer();
    }
}

void WallpaperGlCanvas::setPaused(bool paused)
{
    if (paused == paused_) {
        return;
    }
    paused_ = paused;
    for (CanvasVideo *video : qAsConst(videos_)) {
        if (video->decoder) {
            video->decoder->setPaused(paused);
        }
    }
    updateFrameTimer();
    if (!paused) {
        scheduleRepaint();
    }
}

// Must be called after any change to the videos, the pause state or the visibility, as these
// decide whether the timer runs. The interval is the longest among frameInterval_ and the
// decoders' own: with 16 ms set and a video at 40 ms, the timer fires every 40 ms.
void WallpaperGlCanvas::updateFrameTimer()
{
    if (videos_.isEmpty() || paused_ || !isVisible()) {
        frameTimer_->stop();
        return;
    }
    int interval = frameInterval_;
    for (CanvasVideo *video : qAsConst(videos_)) {
        if (video->decoder) {
            interval = std::max(interval, video->decoder->frameIntervalMs());
        }
    }
    // A running timer is touched only when the interval differs, because setting it again would
    // restart the current wait.
    if (!frameTimer_->isActive()) {
        frameTimer_->start(interval);
    } else if (frameTimer_->interval() != interval) {
        frameTimer_->setInterval(interval);
    }
}

bool WallpaperGlCanvas::frameTimerActive() const
{
    return frameTimer_->isActive();
}

int WallpaperGlCanvas::frameTimerInterval() const
{
    return frameTimer_->interval();
}

VideoDecoder *WallpaperGlCanvas::decoderFor(const QString &path) const
{
    CanvasVideo *video = videos_.value(path);
    return video ? video->decoder.get() : nullptr;
}

// Layers with the same path share one entry, so a file is decoded once however many layers show
// it. On failure nothing is stored and the layer falls back to its still image, if it has one.
CanvasVideo *WallpaperGlCanvas::ensureDecoder(const QString &path)
{
    if (path.isEmpty()) {
        return nullptr;
    }
    if (CanvasVideo *existing = videos_.value(path)) {
        return existing;
    }
    auto video = std::make_unique<CanvasVideo>();
    auto decoder = std::make_unique<VideoDecoder>();
    const qreal ratio = devicePixelRatioF();
    // The size hint is the whole canvas in device pixels, at least 1x1 because the widget may not
    // have a size yet.
    const QSize hint(std::max(1, roundInt(width() * ratio)), std::max(1, roundInt(height() * ratio)));
    QString error;
    if (!decoder->open(path, hint, &error)) {
        appendGlWallpaperLog(QStringLiteral("video: %1 failed: %2").arg(path, error));
        return nullptr;
    }
    // A decoder opened while the canvas is paused has to start paused too, since setPaused()
    // returns early when the state does not change.
    decoder->setPaused(paused_);
    video->decoder = std::move(decoder);
    CanvasVideo *entry = video.release();
    videos_.insert(path, entry);
    appendGlWallpaperLog(QStringLiteral("video: canvas %1 playing %2").arg(name_, path));
    return entry;
}

void WallpaperGlCanvas::dropUnusedDecoders()
{
    for (auto it = videos_.begin(); it != videos_.end();) {
        const bool used = std::any_of(layers_.cbegin(), layers_.cend(),
                                      [&](const WallpaperLayer &layer) { return layer.videoPath == it.key(); });
        if (used) {
            ++it;
            continue;
        }
        // The texture outlives its entry on the retired list, as no context need be current here.
        if (it.value()->texture) {
            retired_.append(it.value()->texture);
        }
        delete it.value(); // stops and joins the decoding thread
        it = videos_.erase(it);
    }
}

// Requests the next repaint and, on the first tick and then at most every 5 seconds, checks
// whether a playing video now has a cached file to switch to.
void WallpaperGlCanvas::onFrameTick()
{
    if (paused_) {
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!videos_.isEmpty() && (lastCacheCheck_ == 0 || now - lastCacheCheck_ >= 5000)) {
        lastCacheCheck_ = now;
        // The paths are changed in a copy, because setLayers() compares against layers_ and would
        // see no difference if that were edited directly.
        QVector<WallpaperLayer> copy = layers_;
        for (auto it = videos_.cbegin(); it != videos_.cend(); ++it) {
            const QString cache = videoCachePath(it.key());
            if (cache.isEmpty() || cache == it.key() || !QFileInfo::exists(cache)) {
                continue;
            }
            const QString native = QDir::toNativeSeparators(cache);
            bool changed = false;
            for (WallpaperLayer &layer : copy) {
                if (layer.videoPath == it.key()) {
                    layer.videoPath = native;
                    changed = true;
                }
            }
            appendGlWallpaperLog(QStringLiteral("video: switching to cache %1").arg(native));
            if (changed) {
                setLayers(copy);
                // setLayers() has changed videos_, so the iterator must not be used again; other
                // videos wait for a later check. The repaint has already been requested there.
                return;
            }
            break;
        }
    }
    scheduleRepaint();
}

void WallpaperGlCanvas::initializeGL()
{
    // The GL functions must be resolved before the first gl call; glReady_ tells the destructor
    // that this has happened.
    initializeOpenGLFunctions();
    glReady_ = true;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Updates texture, width and height in place; the caller keeps them for the next upload. A null
// image changes nothing, so the previous content stays usable. The context must be current.
void WallpaperGlCanvas::uploadTexture(const QImage &source, unsigned &texture, int &width, int &height)
{
    if (source.isNull()) {
        return;
    }
    // Four bytes a pixel in the order blue, green, red, alpha, rows packed.
    QImage image = source;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    if (texture == 0) {
        glGenTextures(1, &texture);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // An image of the same size overwrites the existing storage, the usual case for video frames.
    // A new size allocates fresh storage and records it for the next comparison.
    if (image.width() == width && image.height() == height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                        image.constBits());
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     image.constBits());
        width = image.width();
        height = image.height();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// False means that there is nothing to show yet, for instance before the first frame, and lets
// paintGL() try the still image. When no new frame is handed out, the texture from the last one is
// drawn again.
bool WallpaperGlCanvas::drawVideo(const WallpaperLayer &layer, const QSize &target, const QRect &viewport)
{
    CanvasVideo *video = layer.videoPath.isEmpty() ? nullptr : videos_.value(layer.videoPath);
    if (!video || !video->decoder) {
        return false;
    }
    if (video->decoder->isOpen()) {
        QImage frame;
        std::int64_t serial = 0;
        if (video->decoder->takeFrame(video->serial, frame, serial)) {
            uploadTexture(frame, video->texture, video->width, video->height);
            video->serial = serial;
        }
    }
    if (!video->texture || video->width <= 0 || video->height <= 0) {
        return false;
    }
    const QSize textureSize(video->width, video->height);
    if (!program_->draw(this, video->texture, textureSize, target, dim_, defaultFramebufferObject(), viewport)) {
        return false;
    }
    ++framesDrawn_;
    return true;
}

bool WallpaperGlCanvas::drawStill(int index, const QSize &target, const QRect &viewport)
{
    const QImage &image = layers_[index].image;
    if (image.isNull()) {
        return false;
    }
    LayerTexture &record = layerTextures_[index];
    // The image is uploaded only when its key or size differs from what the texture holds, so
    // repaints caused by a video do not upload the stills again.
    const bool current = record.texture && record.key == image.cacheKey();
    if (!current || image.width() != record.width || image.height() != record.height) {
        uploadTexture(image, record.texture, record.width, record.height);
        record.key = image.cacheKey();
    }
    if (!record.texture) {
        return false;
    }
    if (!program_->draw(this, record.texture, QSize(record.width, record.height), target, dim_,
                        defaultFramebufferObject(), viewport)) {
        return false;
    }
    ++framesDrawn_;
    return true;
}

// Converts a widget rectangle to device pixels with the origin at the bottom left, as GL expects.
// QRect::bottom() is the last row inside, hence the + 1. At ratio 1.5 and a framebuffer height of
// 1620, the rectangle 0,0 1920x540 has its lower edge at 810 and becomes 0,810 2880x810.
QRect WallpaperGlCanvas::layerViewport(const QRect &rect, qreal ratio, int framebufferHeight)
{
    const int x = roundInt(rect.left() * ratio);
    const int w = std::max(1, roundInt(rect.width() * ratio));
    const int h = std::max(1, roundInt(rect.height() * ratio));
    const int b = roundInt((rect.bottom() + 1) * ratio);
    return QRect(x, framebufferHeight - b, w, h);
}

void WallpaperGlCanvas::paintGL()
{
    // The context is current here, so textures retired since the last paint can be deleted.
    for (unsigned texture : qAsConst(retired_)) {
        glDeleteTextures(1, &texture);
    }
    retired_.clear();

    const qreal r = devicePixelRatioF();
    const QSize framebuffer(roundInt(width() * r), roundInt(height() * r));
    bool allDrawn = !layers_.isEmpty();
    if (layerTextures_.size() != layers_.size()) {
        resizeLayerTextures();
    }
    for (int i = 0; i < layers_.size(); ++i) {
        const QRect viewport = layerViewport(layers_[i].rect, r, framebuffer.height());
        const QSize target = viewport.size();
        if (drawVideo(layers_[i], target, viewport)) {
            continue;
        }
        if (!drawStill(i, target, viewport)) {
            allDrawn = false;
        }
    }
    // One missing layer, or no layers at all, is enough: the black fill covers the full widget,
    // including layers that were drawn, and the overlay paints on top. Such a paint is not counted
    // in glFramesPainted_.
    if (!allDrawn) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), Qt::black);
        if (overlay_) {
            overlay_(painter);
        }
        return;
    }
    ++glFramesPainted_;
    logFrameRate(framebuffer);
}

void WallpaperGlCanvas::logFrameRate(const QSize &framebuffer)
{
    const qint64 n = frameClock_.nsecsElapsed();
    // The first call only sets the starting point, so the first line is logged no sooner than 5
    // seconds later.
    if (lastRateLog_ == 0) {
        lastRateLog_ = n;
    }
    const qint64 elapsed = n - lastRateLog_;
    if (elapsed > 4999999999LL) {
        // framesDrawn_ rises once per layer drawn, video or still: 300 draws in 5 seconds log
        // 60.0.
        const double fps = elapsed > 0 ? framesDrawn_ / (elapsed / 1e9) : 0.0;
        appendGlWallpaperLog(QStringLiteral("canvas %1: videos=%2 fps=%3 size=%4x%5")
                                 .arg(name_)
                                 .arg(videos_.size())
                                 .arg(fps, 0, 'f', 1)
                                 .arg(framebuffer.width())
                                 .arg(framebuffer.height()));
        lastRateLog_ = n;
        framesDrawn_ = 0;
    }
}

bool WallpaperGlCanvas::hostForwards() const
{
    return host_ && (host_->glMode() || host_->overlayMode());
}

// With a host the event goes there and the widget's own handling is skipped; the other mouse,
// wheel, key and context menu handlers follow the same pattern.
void WallpaperGlCanvas::mousePressEvent(QMouseEvent *e)
{
    host_ ? host_->ForwardMouseEvent(e) : QOpenGLWidget::mousePressEvent(e);
}

void WallpaperGlCanvas::mouseReleaseEvent(QMouseEvent *e)
{
    host_ ? host_->ForwardMouseEvent(e) : QOpenGLWidget::mouseReleaseEvent(e);
}

void WallpaperGlCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
    host_ ? host_->ForwardMouseEvent(e) : QOpenGLWidget::mouseDoubleClickEvent(e);
}

void WallpaperGlCanvas::mouseMoveEvent(QMouseEvent *e)
{
    host_ ? host_->ForwardMouseEvent(e) : QOpenGLWidget::mouseMoveEvent(e);
}

void WallpaperGlCanvas::wheelEvent(QWheelEvent *e)
{
    host_ ? host_->ForwardWheelEvent(e) : QOpenGLWidget::wheelEvent(e);
}

void WallpaperGlCanvas::keyPressEvent(QKeyEvent *e)
{
    host_ ? host_->ForwardKeyEvent(e) : QOpenGLWidget::keyPressEvent(e);
}

void WallpaperGlCanvas::keyReleaseEvent(QKeyEvent *e)
{
    host_ ? host_->ForwardKeyEvent(e) : QOpenGLWidget::keyReleaseEvent(e);
}

void WallpaperGlCanvas::contextMenuEvent(QContextMenuEvent *e)
{
    host_ ? host_->ForwardContextMenu(e) : QOpenGLWidget::contextMenuEvent(e);
}

void WallpaperGlCanvas::dragEnterEvent(QDragEnterEvent *e)
{
    if (host_) {
        host_->ForwardDragEnter(this, e);
    } else {
        // Refusing the enter event keeps Qt from sending moves and a drop for this drag.
        e->ignore();
    }
}

void WallpaperGlCanvas::dragMoveEvent(QDragMoveEvent *e)
{
    if (hostForwards()) {
        e->acceptProposedAction();
    }
}

// Passes the leave on to the host's child under the cursor, or to the host itself where there is
// no child. A new event is sent, and sendEvent() delivers it before returning, so it can live on
// the stack.
void WallpaperGlCanvas::dragLeaveEvent(QDragLeaveEvent *)
{
    if (!hostForwards()) {
        return;
    }
    QWidget *hostWidget = host_->widget();
    if (!hostWidget) {
        return;
    }
    // Global position to host coordinates, which relies on the host's top left corner lying at the
    // virtual origin: with the origin at -1920,0 a cursor at -100,50 becomes 1820,50.
    const QPoint point = QCursor::pos() - ScreenList::instance().virtualOrigin();
    QWidget *target = hostWidget->childAt(point);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(target ? target : hostWidget, &leave);
}

void WallpaperGlCanvas::dropEvent(QDropEvent *e)
{
    if (host_) {
        host_->ForwardDrop(this, e);
    } else {
        e->ignore();
    }
}

void WallpaperGlCanvas::showEvent(QShowEvent *e)
{
    QOpenGLWidget::showEvent(e);
    // Visibility is one of the timer's conditions, so showing starts it if there is a video to
    // play, and hiding stops it. The decoders' pause state is not touched by either.
    updateFrameTimer();
}

void WallpaperGlCanvas::hideEvent(QHideEvent *e)
{
    QOpenGLWidget::hideEvent(e);
    updateFrameTimer();
}
