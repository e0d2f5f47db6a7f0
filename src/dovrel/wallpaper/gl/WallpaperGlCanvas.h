#pragma once
// The OpenGL wallpaper canvas: draws one layer per monitor it covers, the
// layer's video (decoded on its own thread, VideoDecoder.h) when a frame is
// there, else the layer's still picture, cropped to cover and dimmed. When a
// layer cannot be drawn by GL the whole canvas paints black and lets the
// host's overlay painter draw the CPU wallpaper. A frame timer repaints while
// videos play; every 5 s a video with a finished cache copy switches to it.
// Input is handed back to the host window. GUI thread only.
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class IHostWindow;
class QPainter;
class QTimer;
class TextureProgram;
class VideoDecoder;

// What a canvas shows in one rectangle (canvas coordinates, logical pixels).
struct WallpaperLayer {
    QRect rect;
    QString videoPath; // empty for a still layer
    QImage image;      // may be null
};

// The texture of one still layer.
struct LayerTexture {
    qint64 key = 0;
    unsigned texture = 0;
    int width = 0;
    int height = 0;
};

// One decoder per distinct video path, with the texture of its frames.
struct CanvasVideo {
    CanvasVideo();
    ~CanvasVideo();
    std::unique_ptr<VideoDecoder> decoder;
    unsigned texture = 0;
    int width = -1;
    int height = -1;
    qint64 serial = 0;
};

class WallpaperGlCanvas : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    using OverlayPainter = std::function<void(QPainter &)>;

    WallpaperGlCanvas(QWidget *parent, IHostWindow *host, const QString &name, OverlayPainter overlay);
    ~WallpaperGlCanvas() override;

    void setLayers(const QVector<WallpaperLayer> &layers);
    void setDim(double dim);
    void setFrameInterval(int ms);
    void setPaused(bool paused);
    void updateFrameTimer();

    const QString &name() const { return name_; }
    const QVector<WallpaperLayer> &layers() const { return layers_; }
    double dim() const { return dim_; }
    bool paused() const { return paused_; }
    int frameInterval() const { return frameInterval_; }
    // Diagnostics and tests.
    bool frameTimerActive() const;
    int frameTimerInterval() const;
    int videoCount() const { return videos_.size(); }
    VideoDecoder *decoderFor(const QString &path) const;
    int repaintRequests() const { return repaintRequests_; }
    int retiredTextureCount() const { return retired_.size(); }
    // The GL viewport (origin bottom-left, device pixels) of a layer's
    // rectangle at device pixel ratio `ratio` in a framebuffer `height` high.
    static QRect layerViewport(const QRect &rect, qreal ratio, int framebufferHeight);
    // Repaints drawn wholly by GL since the canvas was made.
    qint64 glFramesPainted() const { return glFramesPainted_; }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void initializeGL() override;
    void paintGL() override;

private:
    void onFrameTick();
    CanvasVideo *ensureDecoder(const QString &path);
    void dropUnusedDecoders();
    void resizeLayerTextures();
    void uploadTexture(const QImage &image, unsigned &texture, int &width, int &height);
    bool drawVideo(const WallpaperLayer &layer, const QSize &target, const QRect &viewport);
    bool drawStill(int index, const QSize &target, const QRect &viewport);
    void logFrameRate(const QSize &framebuffer);
    bool hostForwards() const;
    void scheduleRepaint();

    IHostWindow *host_;
    QString name_;
    OverlayPainter overlay_;
    QVector<WallpaperLayer> layers_;
    QVector<LayerTexture> layerTextures_;
    QHash<QString, CanvasVideo *> videos_;
    QVector<unsigned> retired_;
    double dim_ = 0;
    int frameInterval_ = 33;
    bool paused_ = false;
    qint64 lastCacheCheck_ = 0;
    QTimer *frameTimer_;
    QElapsedTimer frameClock_;
    std::unique_ptr<TextureProgram> program_;
    qint64 lastRateLog_ = 0;
    int framesDrawn_ = 0;
    bool glReady_ = false;
    int repaintRequests_ = 0;
    qint64 glFramesPainted_ = 0;
};
