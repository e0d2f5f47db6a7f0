#pragma once
// Saves what a test rendered as build/test-shots/<name>.png.
#include <QDir>
#include <QImage>
#include <QString>
#include "support/QtTestPaths.h"

namespace dvtest {

inline QString testShotsDir()
{
    return qShotsDir();
}

inline bool saveTestShot(const QImage &image, const QString &name)
{
    QDir().mkpath(testShotsDir());
    return image.save(testShotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace dvtest
