#pragma once
// The one fitting's last pass as the desktop program wrote it to its
// diagnostics log ("[fit] areas …" and one "[fit] <class> want=… -> …" line
// per window, bottom to top): what it took in and what it gave, so a test can
// fit the same input again and hold the program to it.
#include "platform/gui/fit/WindowFit.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace dvtest {

struct FitPassLog {
    QVector<platform::FitArea> areas;
    QVector<platform::FitWindow> windows;
    QStringList classes;
    QVector<QRect> shown;
};

// The last whole pass of `logText` (a pass without windows counts too);
// empty areas without any.
FitPassLog lastFitPassLog(const QString &logText);

} // namespace dvtest
