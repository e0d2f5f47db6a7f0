#pragma once
// The wallpaper engine as the host window uses it: which monitors play a
// video, rebuilding and painting the wallpaper images, the OpenGL layers and
// the GPU probe overlay. The wallpaper library installs its engine; without
// one (a host made in a test) no video plays and no image is drawn: the host
// shows its plain background. GUI thread only.
#include "dovrel/core/screens/ScreenInfo.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

class IHostWindow;
class QPainter;
class QWidget;

class IHostWallpaper {
public:
    virtual ~IHostWallpaper() = default;
    // The monitor's wallpaper is a video with a file set.
    virtual bool playsVideo(const ScreenInfo &screen) = 0;
    // Rebuilds the images for the monitors (only when the desktop background
    // colour changed, with `checkBackgroundColour`).
    virtual void rebuild(const std::vector<ScreenInfo> &screens, bool checkBackgroundColour) = 0;
    // Rebuilds when an input of the images changed since the last rebuild.
    virtual void check(const std::vector<ScreenInfo> &screens) = 0;
    // Paints every monitor's wallpaper (CPU mode) at its virtual rectangle.
    virtual void paint(QPainter &painter, const std::vector<ScreenInfo> &screens) = 0;
    // Feeds the OpenGL layers and paces their video (GL modes).
    virtual void updateLayers(QWidget *host, const std::vector<ScreenInfo> &screens) = 0;
    // The GPU probe overlay as a child of the host, or null.
    virtual QWidget *createGpuProbe(QWidget *host) = 0;
    // The current picture of the monitor with this device id (null when
    // none), and a number that changes whenever the pictures do.
    virtual QImage monitorImage(const QString & /*deviceId*/) const { return QImage(); }
    virtual quint64 imagesGeneration() const { return 0; }
    // The part `rect` (the monitor's own pixels) of that picture, clipped to
    // it; null when nothing of it is there.
    virtual QImage monitorImagePart(const QString &deviceId, const QRect &rect) const
    {
        const QImage image = monitorImage(deviceId);
        const QRect part = rect & image.rect();
        return part.isEmpty() ? QImage() : image.copy(part);
    }
    // The configured video frame rate, and whether a full-screen application
    // in front pauses the video.
    virtual int videoFps() const { return 24; }
    virtual bool pausesWhenCovered() const { return true; }
    // GL modes: pauses or resumes the canvases' video; `intervalMs` is the
    // shortest frame interval they may use.
    virtual void setVideoPacing(bool /*paused*/, int /*intervalMs*/) {}
    // Per-monitor GL mode: the canvas inside the host window of the monitor
    // with this device id (a child of `window` that hands its input to
    // `owner`), and feeding it that monitor's layer. The defaults draw the
    // monitor's picture (monitorImage) scaled to the canvas.
    virtual QWidget *createMonitorCanvas(QWidget *window, IHostWindow *owner, const QString &deviceId);
    virtual void updateMonitorLayer(QWidget *canvas, const ScreenInfo &screen);
};

// The engine, or the plain background when none is installed (never null).
IHostWallpaper *hostWallpaper();
// Not owned; nullptr restores the plain background.
void setHostWallpaper(IHostWallpaper *wallpaper);
