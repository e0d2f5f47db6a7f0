#pragma once
// Saves what a widget shows as build/test-shots/<name>.png.
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include "support/QtTestPaths.h"

namespace notestest {

inline QString testShotPath(const QString &name)
{
    // The tests' binary folder is build/tests/dovrel/notes.
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline bool saveTestShot(QWidget *widget, const QString &name)
{
    return widget && widget->grab().save(testShotPath(name), "PNG");
}

} // namespace notestest
