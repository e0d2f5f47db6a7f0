#pragma once
// The wallpaper engine as the host window of the desktop layer drives it:
// the current WallpaperManager (shared), rebuilt on the engine's worker
// thread from a copy of the process-wide settings, and painted monitor by
// monitor on the GUI thread. Each new set of pictures is announced to the
// host window by its wallpaper event. GUI thread, apart from the worker inside.
#include "dovrel/core/base/BaseTask.h"
#include "dovrel/core/base/KQueueThread.h"
#include "dovrel/core/screens/ScreenInfo.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "dovrel/wallpaper/WallpaperConfig.h"
#include "dovrel/wallpaper/gl/WallpaperGlCanvas.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

class QPainter;
class QWidget;
class WallpaperManager;

struct WallpaperTask : BaseTask {
    WallpaperTask() : BaseTask(kWallpaperTask) {}
    WallpaperConfig config;
    std::vector<ScreenInfo> screens;
    std::shared_ptr<const WallpaperManager> previous;
    // Builds only when a monitor's signature differs from `previous`.
    bool onlyWhenChanged = false;
    // Skipped when the desktop background colour equals `lastBackground`.
    bool onlyWhenBackgroundChanged = false;
    QColor lastBackground;
    quint64 serial = 0;
};

class WallpaperHost : public QObject,
                      public IHostWallpaper,
                      private dvbase::KQueueThread<WallpaperTask>::Delegate {
    Q_OBJECT
public:
    explicit WallpaperHost(QObject *parent = nullptr);
    ~WallpaperHost() override;

    // The monitor's wallpaper is a video with a file set.
    bool playsVideo(const ScreenInfo &screen) override;
    // Rebuilds the images (with `checkBackgroundColour`, only when the desktop
    // background colour changed since the last build).
    void rebuild(const std::vector<ScreenInfo> &screens, bool checkBackgroundColour) override;
    // Rebuilds when an input of some monitor's picture changed (the slideshow
    // moved on, a file or the settings changed). The comparison runs on the worker.
    void check(const std::vector<ScreenInfo> &screens) override;
    // The settings were saved: rebuild whatever changed in them.
    void refresh(const std::vector<ScreenInfo> &screens);
    // Paints every monitor at its virtual-desktop rectangle (CPU drawing).
    void paint(QPainter &painter, const std::vector<ScreenInfo> &screens) override;
    // GL modes: keeps one wallpaper canvas over the whole host (below its
    // other children, click-through) and gives it one layer per monitor, the
    // configured dim and the frame interval of the configured frame rate.
    void updateLayers(QWidget *host, const std::vector<ScreenInfo> &screens) override;
    // The animated GL overlay that reports the driver and the frame rate.
    QWidget *createGpuProbe(QWidget *host) override;
    // The canvas of the last updateLayers, or null.
    WallpaperGlCanvas *canvas() const { return canvas_.data(); }

    std::shared_ptr<WallpaperManager> manager() const { return manager_; }
    // A monitor's current picture (null when none).
    QImage imageFor(const QString &key) const;
    // Raised each time a new manager is taken in.
    int generation() const { return generation_; }
    QImage monitorImage(const QString &deviceId) const override { return imageFor(deviceId); }
    QImage monitorImagePart(const QString &deviceId, const QRect &rect) const override;
    quint64 imagesGeneration() const override { return quint64(generation_); }
    int videoFps() const override { return currentWallpaperConfig().fps; }
    bool pausesWhenCovered() const override { return currentWallpaperConfig().pauseFullscreen; }
    void setVideoPacing(bool paused, int intervalMs) override;
    // Per-monitor GL mode: each monitor's window gets a GL canvas of its own
    // that plays that monitor's layer at (0, 0), paced like the shared canvas.
    QWidget *createMonitorCanvas(QWidget *window, IHostWindow *owner, const QString &deviceId) override;
    void updateMonitorLayer(QWidget *canvas, const ScreenInfo &screen) override;

signals:
    // A new set of pictures was taken in; the host repaints.
    void imagesChanged();

private:
    void post(const std::vector<ScreenInfo> &screens, bool onlyWhenChanged, bool onlyWhenBackgroundChanged);
    void HandleTask(void *context, WallpaperTask *task) override;
    void takeManager(quint64 serial, const std::shared_ptr<WallpaperManager> &manager, const QColor &background);

    dvbase::KQueueThread<WallpaperTask> worker_;
    int stopStep_ = 0; // the worker's stop in the program's shutdown list
    std::shared_ptr<WallpaperManager> manager_;
    QColor lastBackground_;
    quint64 posted_ = 0;
    quint64 taken_ = 0;
    int generation_ = 0;
    int pacedInterval_ = 0;
    QPointer<WallpaperGlCanvas> canvas_;
    QVector<QPointer<WallpaperGlCanvas>> monitorCanvases_;
};

// One layer per monitor: its rectangle in the virtual desktop, the video (its
// finished cache copy when there is one) and the monitor's current picture.
QVector<WallpaperLayer> wallpaperLayersFor(const WallpaperConfig &config, const std::vector<ScreenInfo> &screens,
                                           const WallpaperManager *manager);
// The frame interval of a configured frame rate (15..60 fps), 16..1000 ms.
int wallpaperFrameInterval(int fps);

// The desktop background colour as the system reports it now.
QColor currentDesktopBackground();

// Creates the process's engine (owned by the application object), installs
// it for the host window and has each new set of pictures posted to the host
// window as its wallpaper event.
WallpaperHost *installWallpaperEngine();
