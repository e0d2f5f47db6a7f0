// The host's wallpaper services: the picture under a rectangle for boxes
// and tool windows, and the pacing of the wallpaper video.
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "dovrel/desktop/host/VideoPacing.h"
#include "platform/gui/desktop/SessionState.h"

// The monitor holding the rectangle's top-left corner supplies the picture, even if the rectangle
// reaches onto another one. For a monitor at (1920, 0), a rectangle at (2000, 50) is read from
// (80, 50) of its picture. An empty rectangle, a corner outside the monitors or a missing picture
// gives a null pixmap.
QPixmap DVBackgroundWindow::wallpaperPixmapFor(const std::vector<ScreenInfo> &screens,
                                               const IHostWallpaper &wallpaper, const QRect &globalRect)
{
    if (globalRect.left() > globalRect.right() || globalRect.top() > globalRect.bottom()) {
        return QPixmap();
    }
    for (const ScreenInfo &screen : screens) {
        if (!screen.monitorRect.contains(globalRect.topLeft())) {
            continue;
        }
        const QImage part =
            wallpaper.monitorImagePart(screen.deviceId, globalRect.translated(-screen.monitorRect.topLeft()));
        return part.isNull() ? QPixmap() : QPixmap::fromImage(part);
    }
    return QPixmap();
}

QPixmap DVBackgroundWindow::WallpaperPixmapForRect(const QRect &globalRect)
{
    return wallpaperPixmapFor(screens_, *hostWallpaper(), globalRect);
}

quint64 DVBackgroundWindow::wallpaperGeneration() const
{
    return hostWallpaper()->imagesGeneration();
}

void DVBackgroundWindow::UpdateVideoPacing()
{
    if (!mode_.glMode) {
        return;
    }
    IHostWallpaper *wallpaper = hostWallpaper();
    VideoPacingInputs in;
    in.attached = isAttached();
    in.visible = isVisible();
    // Session state matters only for a host that is attached and visible. The conditions below are
    // ordered so that the full-screen query is skipped when the session is locked or the engine
    // doesn't pause for covering windows.
    in.locked = in.attached && in.visible && platform::SessionState::locked();
    in.pauseWhenCovered = wallpaper->pausesWhenCovered();
    in.covered = in.pauseWhenCovered && !in.locked && in.attached && in.visible &&
                 platform::SessionState::fullscreenAppInFront();
    in.onBattery = platform::SessionState::onBattery();
    in.fps = wallpaper->videoFps();
    const VideoPacing pacing = videoPacingFor(in);
    wallpaper->setVideoPacing(pacing.paused, pacing.intervalMs);
    // The engine is given the pacing on each call, but the log gets a line only when it differs
    // from the last one.
    if (!(pacing == lastPacing_)) {
        lastPacing_ = pacing;
        hostDiagLog(QStringLiteral("pause: paused=%1 interval=%2ms reason=%3")
                        .arg(pacing.paused ? 1 : 0)
                        .arg(pacing.intervalMs)
                        .arg(pacing.reason));
    }
}
