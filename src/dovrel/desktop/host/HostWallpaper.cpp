#include "dovrel/desktop/host/HostWallpaper.h"

#include "dovrel/core/seams/SeamLog.h"
#include "dovrel/desktop/host/MonitorWallpaperCanvas.h"

namespace {

class StandInWallpaper : public IHostWallpaper {
public:
    bool playsVideo(const ScreenInfo &) override { return false; }
    void rebuild(const std::vector<ScreenInfo> &screens, bool checkBackgroundColour) override
    {
        logSeamCall(QStringLiteral("wallpaper rebuild screens=%1 check=%2")
                        .arg(screens.size())
                        .arg(checkBackgroundColour ? 1 : 0));
    }
    void check(const std::vector<ScreenInfo> &) override {}
    void paint(QPainter &, const std::vector<ScreenInfo> &) override {}
    void updateLayers(QWidget *, const std::vector<ScreenInfo> &) override {}
    QWidget *createGpuProbe(QWidget *) override
    {
        logSeamCall(QStringLiteral("wallpaper GPU probe (none)"));
        return nullptr;
    }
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
    static StandInWallpaper standIn;
    return g_wallpaper ? g_wallpaper : &standIn;
}

void setHostWallpaper(IHostWallpaper *wallpaper)
{
    g_wallpaper = wallpaper;
}
