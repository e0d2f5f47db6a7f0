/*
 * Turns the wallpaper settings into pictures on a worker thread and gives them to the GUI side,
 * either painted directly or as layers for GL canvases. A request goes through post, which packs
 * copies of the settings and screens into a numbered task. HandleTask then drops the task or
 * builds a new WallpaperManager on the worker, and takeManager, queued back to this object's
 * thread, swaps it in and emits imagesChanged. Painting and layer updates read whatever manager_
 * holds at that moment, so before the first build is taken in there are no pictures.
 */
#include "dovrel/wallpaper/WallpaperHost.h"

#include "platform/process/ShutdownList.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/host/HostEvents.h"
#include "dovrel/wallpaper/Screen.h"
#include "dovrel/wallpaper/VideoCache.h"
#include "dovrel/wallpaper/WallpaperManager.h"
#include "dovrel/wallpaper/WallpaperRegistry.h"
#include "dovrel/wallpaper/gl/WallpaperGlCanvas.h"
#include "dovrel/wallpaper/probe/DVGpuProbeWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

// Asks the system first and falls back to the registry when either the initialisation or the query
// returns a negative result. The Screen lives only for this call, so the worker shares no instance
// with another thread.
QColor currentDesktopBackground()
{
    dovrel::Screen system;
    std::uint32_t colorRef = 0;
    if (system.Initialize() >= 0 && system.GetBackgroundColor(colorRef) >= 0) {
        return colorFromColorRef(colorRef);
    }
    return registryBackgroundColor();
}

WallpaperHost::WallpaperHost(QObject *parent) : QObject(parent), worker_(this)
{
    worker_.Start();
    // The engine usually belongs to the application, which would end its
    // worker only while it is destroyed: the program's shutdown list ends it
    // before.
    stopStep_ = platform::addShutdownStep("WallpaperHost", [this](int) {
        worker_.Stop();
        return true;
    });
}

WallpaperHost::~WallpaperHost()
{
    // The step's lambda captures `this`, so it has to leave the list before the object is gone.
    platform::removeShutdownStep(stopStep_);
    worker_.Stop();
    // Another engine may have been installed meanwhile; its registration must stay.
    if (hostWallpaper() == this) {
        setHostWallpaper(nullptr);
    }
}

WallpaperHost *installWallpaperEngine()
{
    auto *engine = new WallpaperHost(QCoreApplication::instance());
    // The host window is looked up at each signal, so the engine can be installed before that
    // window exists; a signal without a window posts nothing. Qt owns and deletes the posted
    // event.
    QObject::connect(engine, &WallpaperHost::imagesChanged, engine, [] {
        if (IHostWindow *host = hostWindow()) {
            QCoreApplication::postEvent(host->widget(), new QEvent(hostevent::kWallPaper));
        }
    });
    setHostWallpaper(engine);
    return engine;
}

bool WallpaperHost::playsVideo(const ScreenInfo &screen)
{
    // A monitor without its own entry is judged by the default settings.
    const MonitorWallpaper &settings = currentWallpaperConfig().settingsFor(screen.deviceId);
    return settings.mode == MonitorWallpaper::Video && !settings.video.isEmpty();
}

void WallpaperHost::rebuild(const std::vector<ScreenInfo> &screens, bool checkBackgroundColour)
{
    post(screens, false, checkBackgroundColour);
}

void WallpaperHost::check(const std::vector<ScreenInfo> &screens)
{
    post(screens, true, false);
}

void WallpaperHost::refresh(const std::vector<ScreenInfo> &screens)
{
    post(screens, true, false);
}

void WallpaperHost::post(const std::vector<ScreenInfo> &screens, bool onlyWhenChanged,
                         bool onlyWhenBackgroundChanged)
{
    // Without this check, a moment with no screens would build an empty manager and drop every
    // finished picture.
    if (screens.empty()) {
        return;
    }
    auto *task = new WallpaperTask;
    // Copied here because the process-wide settings belong to the GUI thread; the worker reads
    // only this copy.
    task->config = currentWallpaperConfig();
    task->screens = screens;
    // The shared pointer keeps the old manager alive for the worker's comparison even if a newer
    // one replaces it here.
    task->previous = manager_;
    // Without pictures yet there is nothing to compare with.
    task->onlyWhenChanged = onlyWhenChanged && manager_;
    task->onlyWhenBackgroundChanged = onlyWhenBackgroundChanged && manager_;
    task->lastBackground = lastBackground_;
    // Serials start at 1 while taken_ starts at 0, so the first build is accepted.
    task->serial = ++posted_;
    worker_.PostTask(task);
}

void WallpaperHost::HandleTask(void *, WallpaperTask *task)
{
    const QColor background = currentDesktopBackground();
    if (task->onlyWhenBackgroundChanged && background == task->lastBackground) {
        return;
    }
    if (task->onlyWhenChanged && task->previous) {
        dovrel::Screen system;
        const bool com = system.Initialize() >= 0;
        // Monitors that share the default settings then have their image folders listed once per
        // check.
        WallpaperManager::SignatureCache cache;
        // The loop looks up current screens only and would miss a removed monitor: 3 old entries
        // against 2 screens count as changed here.
        bool changed = task->previous->entryCount() != int(task->screens.size());
        for (const ScreenInfo &screen : task->screens) {
            if (changed) {
                break;
            }
            const WallpaperEntry *old = task->previous->entry(screen.deviceId);
            changed = !old || old->signature !=
                                  WallpaperManager::monitorSignature(task->config, screen, system, com, &cache);
        }
        if (!changed) {
            return;
        }
    }
    // The previous manager goes along so that monitors with an equal signature keep their entry
    // instead of being rendered again.
    auto manager = std::make_shared<WallpaperManager>(task->screens, task->config, task->previous.get());
    const quint64 serial = task->serial;
    QPointer<WallpaperHost> self(this);
    // Queued to the thread this object lives in, so manager_ is replaced between paints and never
    // during one.
    QMetaObject::invokeMethod(
        this, [self, serial, manager, background] {
            if (self) {
                self->takeManager(serial, manager, background);
            }
        },
        Qt::QueuedConnection);
}

void WallpaperHost::takeManager(quint64 serial, const std::shared_ptr<WallpaperManager> &manager,
                                const QColor &background)
{
    // A build that finished after a newer one was taken in is stale.
    if (serial < taken_) {
        return;
    }
    // With serial 5 taken in, a late 4 is dropped above.
    taken_ = serial;
    manager_ = manager;
    lastBackground_ = background;
    // Raised before the signal so that receivers already read the new number.
    ++generation_;
    emit imagesChanged();
}

void WallpaperHost::paint(QPainter &painter, const std::vector<ScreenInfo> &screens)
{
    if (!manager_) {
        return;
    }
    for (const ScreenInfo &screen : screens) {
        manager_->draw(painter, screen);
    }
}

QVector<WallpaperLayer> wallpaperLayersFor(const WallpaperConfig &config, const std::vector<ScreenInfo> &screens,
                                           const WallpaperManager *manager)
{
    QVector<WallpaperLayer> layers;
    for (const ScreenInfo &screen : screens) {
        WallpaperLayer layer;
        layer.rect = screen.relMonitorRect;
        const MonitorWallpaper &settings = config.settingsFor(screen.deviceId);
        if (settings.mode == MonitorWallpaper::Video && !settings.video.isEmpty()) {
            // The finished cache copy is preferred; until it exists the layer plays the configured
            // file itself.
            const QString cache = videoCachePath(settings.video);
            layer.videoPath = !cache.isEmpty() && QFileInfo::exists(cache) ? QDir::toNativeSeparators(cache)
                                                                           : settings.video;
        }
        // Video layers get a picture too; in video mode the manager builds it from the system
        // wallpaper.
        if (manager) {
            layer.image = manager->imageFor(screen.deviceId);
        }
        layers.append(layer);
    }
    return layers;
}

int wallpaperFrameInterval(int fps)
{
    const int limited = std::clamp(fps, 15, 60);
    // 24 fps gives 1000 / 24 = 41.67, so 42 ms; 60 fps gives 17 ms; a configured 5 fps is first
    // raised to 15 and gives 67 ms.
    return std::clamp(int(std::lround(1000.0 / limited)), 16, 1000);
}

void WallpaperHost::updateLayers(QWidget *host, const std::vector<ScreenInfo> &screens)
{
    if (!host) {
        return;
    }
    // The canvas is a child of its host: it is gone when that host was destroyed, and has the
    // wrong parent when another host is passed. Both cases make a new one.
    if (!canvas_ || canvas_->parentWidget() != host) {
        delete canvas_.data();
        QPointer<WallpaperHost> self(this);
        // The callback reads the screen list when it runs, not the one passed to this call, and
        // does nothing once the engine is gone.
        auto *canvas = new WallpaperGlCanvas(host, dynamic_cast<IHostWindow *>(host), QString(),
                                             [self](QPainter &painter) {
                                                 if (self) {
                                                     self->paint(painter, ScreenList::instance().screens());
                                                 }
                                             });
        // Input goes straight to the desktop window above it.
        canvas->setAttribute(Qt::WA_TransparentForMouseEvents);
        canvas->setGeometry(host->rect());
        canvas->lower();
        canvas->show();
        canvas_ = canvas;
    }
    canvas_->setGeometry(host->rect());
    const WallpaperConfig config = currentWallpaperConfig();
    canvas_->setDim(std::clamp(config.dim, 0.0, 1.0));
    // The longer interval wins: 24 fps (42 ms) under a pacing of 100 ms runs at 100. Before
    // setVideoPacing is called, 0 leaves the configured rate.
    canvas_->setFrameInterval(std::max(wallpaperFrameInterval(config.fps), pacedInterval_));
    canvas_->setLayers(wallpaperLayersFor(config, screens, manager_.get()));
}

void WallpaperHost::setVideoPacing(bool paused, int intervalMs)
{
    pacedInterval_ = intervalMs;
    // A copy, so that appending the shared canvas does not add it to the stored list.
    QVector<QPointer<WallpaperGlCanvas>> canvases = monitorCanvases_;
    canvases.append(canvas_);
    for (const QPointer<WallpaperGlCanvas> &canvas : canvases) {
        if (!canvas) {
            continue;
        }
        canvas->setFrameInterval(intervalMs);
        if (canvas->paused() != paused) {
            canvas->setPaused(paused);
        }
    }
}

QWidget *WallpaperHost::createMonitorCanvas(QWidget *window, IHostWindow *owner, const QString &deviceId)
{
    // Canvases destroyed along with their windows have left null pointers behind.
    monitorCanvases_.removeAll(nullptr);
    auto *canvas = new WallpaperGlCanvas(window, owner, deviceId, {});
    monitorCanvases_.append(canvas);
    return canvas;
}

void WallpaperHost::updateMonitorLayer(QWidget *canvas, const ScreenInfo &screen)
{
    // A widget that is not a GL canvas is left to the base class.
    auto *gl = qobject_cast<WallpaperGlCanvas *>(canvas);
    if (!gl) {
        IHostWallpaper::updateMonitorLayer(canvas, screen);
        return;
    }
    const WallpaperConfig config = currentWallpaperConfig();
    QVector<WallpaperLayer> layers = wallpaperLayersFor(config, {screen}, manager_.get());
    for (WallpaperLayer &layer : layers) {
        layer.rect.moveTopLeft(QPoint(0, 0)); // the canvas covers just this monitor
    }
    gl->setDim(std::clamp(config.dim, 0.0, 1.0));
    gl->setFrameInterval(std::max(wallpaperFrameInterval(config.fps), pacedInterval_));
    gl->setLayers(layers);
}

QWidget *WallpaperHost::createGpuProbe(QWidget *host)
{
    return new DVGpuProbeWidget(host);
}

QImage WallpaperHost::monitorImagePart(const QString &deviceId, const QRect &rect) const
{
    return manager_ ? manager_->imagePart(deviceId, rect) : QImage();
}

QImage WallpaperHost::imageFor(const QString &key) const
{
    return manager_ ? manager_->imageFor(key) : QImage();
}
