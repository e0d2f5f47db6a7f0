/*
 * Supplies the wallpaper engine the host talks to, with a stand-by that draws nothing when none is
 * installed. Callers go through hostWallpaper() and so need no null check. The default per-monitor
 * canvas is also made here, and feeding it just schedules a repaint, in which the canvas fetches
 * its picture itself.
 */
#include "dovrel/desktop/host/HostWallpaper.h"

#include "dovrel/desktop/host/MonitorWallpaperCanvas.h"

namespace {

// No engine: the host's own background colour, no video, no probe.
class PlainBackground : public IHostWallpaper {
public:
    bool playsVideo(const ScreenInfo &) override { return false; }
    void rebuild(const std::vector<ScreenInfo> &, bool) override {}
    void check(const std::vector<ScreenInfo> &) override {}
    void paint(QPainter &, const std::vector<ScreenInfo> &) override {}
    void updateLayers(QWidget *, const std::vector<ScreenInfo> &) override {}
    QWidget *createGpuProbe(QWidget *) override { return nullptr; }
};

IHostWallpaper *g_wallpaper = nullptr;

} // namespace

QWidget *IHostWallpaper::createMonitorCanvas(QWidget *window, IHostWindow *owner, const QString &deviceId)
{
    return new MonitorWallpaperCanvas(window, owner, deviceId);
}

void IHostWallpaper::updateMonitorLayer(QWidget *canvas, const ScreenInfo &)
{
    if (canvas) {
        canvas->update();
    }
}

IHostWallpaper *hostWallpaper()
{
    static PlainBackground plain;
    return g_wallpaper ? g_wallpaper : &plain;
}

void setHostWallpaper(IHostWallpaper *wallpaper)
{
    // Only the pointer is kept, so the engine must be uninstalled with nullptr before it is
    // destroyed.
    g_wallpaper = wallpaper;
}
