#pragma once
// Saves what a test rendered as build/test-shots/<name>.png.
#include <QDir>
#include <QImage>
#include <QString>

namespace dvtest {

inline QString testShotsDir()
{
    QString dir = QStringLiteral(DV_TEST_BINARY_DIR);
    const int tests = dir.lastIndexOf(QStringLiteral("/tests/"));
    if (tests >= 0) {
        dir = dir.left(tests);
    }
    return dir + QStringLiteral("/test-shots");
}

inline bool saveTestShot(const QImage &image, const QString &name)
{
    QDir().mkpath(testShotsDir());
    return image.save(testShotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace dvtest
