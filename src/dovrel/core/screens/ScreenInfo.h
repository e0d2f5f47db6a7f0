#pragma once
// One monitor as the screen list describes it. Rectangles named rel* are in
// virtual-desktop coordinates (the top-left of all monitors is (0, 0)).
#include <QRect>
#include <QString>

struct ScreenInfo {
    QString deviceName;
    QString deviceId;
    QString friendlyName;
    QRect monitorRect;
    QRect relMonitorRect;
    QRect workRect;
    QRect relWorkRect;
    QRect virtualRect;
    bool primary = false;
    double dpiX = 96.0;
    double dpiY = 96.0;
    double scale = 1.0;
    double scaleToPrimary = 1.0;
};
