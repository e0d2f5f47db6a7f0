#pragma once
// Keeps the mouse wheel from changing spin boxes, combo boxes and sliders in
// the settings centre: the wheel scrolls the page instead. One instance for
// the process, installed on the application object by the settings centre.
#include <QObject>

class WheelGuard : public QObject {
    Q_OBJECT
public:
    explicit WheelGuard(QObject *parent = nullptr);

    // Creates the process's guard and installs it on the application the
    // first time; later calls return the same one.
    static WheelGuard *install();

    bool eventFilter(QObject *watched, QEvent *event) override;
};
