#pragma once
// The canvas of one monitor's wallpaper host window when no engine gives
// its own: the monitor's picture scaled to the canvas (black without one).
// Input that lands on it goes to the host, which re-sends it to the desktop
// item under the point. GUI thread only.
#include <QString>
#include <QWidget>

class IHostWindow;

class MonitorWallpaperCanvas : public QWidget {
public:
    MonitorWallpaperCanvas(QWidget *parent, IHostWindow *owner, const QString &deviceId);
    const QString &deviceId() const { return deviceId_; }

protected:
    void paintEvent(QPaintEvent *e) override;
    // Mouse, wheel, key, context-menu and drag-and-drop events go to the owner.
    bool event(QEvent *e) override;

private:
    IHostWindow *owner_;
    QString deviceId_;
};
