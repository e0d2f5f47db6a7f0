#pragma once
// Saves rendered windows and rows as build/test-shots/<name>.png.
#include <QDir>
#include <QImage>
#include <QString>
#include "support/QtTestPaths.h"

namespace todotest {

inline QString testShotPath(const QString &name)
{
    // The tests' binary folder is build/tests/dovrel/todo.
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline bool saveTestShot(const QImage &image, const QString &name)
{
    return image.save(testShotPath(name), "PNG");
}

} // namespace todotest
