#pragma once
// A private world for the wallpaper tests: fresh data folder and registry,
// the real clock unless a test sets one, fake monitors, the host log
// captured, pictures painted on demand and screenshots under
// build/test-shots/.
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/wallpaper/DesktopEnvWallpaper.h"
#include "dovrel/wallpaper/WallpaperConfig.h"
#include "dovrel/wallpaper/WallpaperManager.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QDir>
#include <QImage>
#include <QFile>
#include <QPainter>
#include <QStringList>

#include <vector>

namespace wallpapertest {

// The host log's texts so far, time stamps cut off.
inline QStringList hostLogSnapshot()
{
    QFile file(hostDiagLogPath());
    QStringList out;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            out << line.mid(25); // after "yyyy-MM-dd hh:mm:ss.zzz  "
        }
    }
    return out;
}

inline QString testShotPath(const QString &name)
{
    // The tests' binary folder is build/tests/dovrel/wallpaper.
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline platform::MonitorInfo fakeMonitor(const QString &id, const QRect &geometry, bool primary)
{
    platform::MonitorInfo m;
    m.deviceName = id;
    m.deviceId = QStringLiteral("DISPLAY#Test#Panel#") + id;
    m.friendlyName = QStringLiteral("Panel ") + id;
    m.model = id;
    m.geometry = geometry;
    m.workArea = geometry;
    m.primary = primary;
    return m;
}

inline ScreenInfo screenInfo(const QString &key, const QRect &monitor, const QRect &virtualRect)
{
    ScreenInfo s;
    s.deviceId = key;
    s.monitorRect = monitor;
    s.relMonitorRect = monitor.translated(-virtualRect.topLeft());
    s.virtualRect = virtualRect;
    return s;
}

// Two monitors side by side: "A" 320 x 180 primary, "B" 160 x 240 at its right.
inline std::vector<ScreenInfo> twoScreens()
{
    const QRect virt(0, 0, 480, 240);
    return {screenInfo(QStringLiteral("A"), QRect(0, 0, 320, 180), virt),
            screenInfo(QStringLiteral("B"), QRect(320, 0, 160, 240), virt)};
}

// A picture of `size` split in colour bands (left half / right half, or top
// / bottom with `vertical`), saved as PNG.
inline QString writePicture(const std::string &path, const QSize &size, const QColor &first, const QColor &second,
                            bool vertical = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(first);
    QPainter p(&image);
    if (vertical) {
        p.fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2, second);
    } else {
        p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), second);
    }
    p.end();
    const QString file = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    image.save(file, "PNG");
    return file;
}

class WallpaperEnvTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        resetCurrentWallpaperConfigForTest();
        resetWallpaperDrawLogForTest();
        setWallpaperClockForTest({});
        resetHostDiagForTest();
        // The session's desktop environment stays out of the tests.
        setDesktopEnvWallpaperReader([] { return DesktopEnvWallpaper(); });
    }
    void TearDown() override
    {
        setWallpaperClockForTest({});
        setDesktopEnvWallpaperReader(nullptr);
        resetCurrentWallpaperConfigForTest();
        if (fakeScreens_) {
            platform::MonitorSource::setInstance(nullptr);
            ScreenList::instance().refresh();
        }
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    // Replaces the process's monitors and rebuilds the screen list.
    void setScreens(const QVector<platform::MonitorInfo> &monitors)
    {
        fakeScreens_ = true;
        platform::MonitorSource::setInstance(&source_);
        source_.setMonitors(monitors, false);
        ScreenList::instance().refresh();
    }
    std::string tempPath(const std::string &rel) { return env().path(rel); }

    platform::FakeMonitorSource source_;
    bool fakeScreens_ = false;
};

} // namespace wallpapertest
