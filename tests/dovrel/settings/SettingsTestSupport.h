#pragma once
// What the settings-centre tests share: a private environment with fake
// monitors, the cursor on a chosen monitor, pictures under build/test-shots/,
// and the English translation for language switches.
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/items/filetypes/FileClassify.h"
#include "dovrel/settings/BoxSettingsDlg.h"
#include "platform/gui/monitors/FakeMonitorSource.h"

#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QTranslator>
#include <QWidget>

#include <memory>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace settingstest {

// The build folder: the tests' binary folder is build/tests/dovrel/settings
// (or one below for the hot keys).
inline QString settingsBuildRoot()
{
    return dvtest::qBuildDir();
}

inline QString testShotPath(const QString &name)
{
    const QString dir = settingsBuildRoot() + QStringLiteral("/test-shots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline bool saveTestShot(QWidget *widget, const QString &name)
{
    return widget && widget->grab().save(testShotPath(name), "PNG");
}

// A monitor of `dpi` at `geometry`, primary or not.
inline platform::MonitorInfo settingsMonitor(const QString &name, const QRect &geometry, double dpi, bool primary)
{
    platform::MonitorInfo m = platform::FakeMonitorSource::standardMonitor();
    m.deviceName = name;
    m.serialNumber = name;
    m.deviceId = platform::monitorDeviceId(m.deviceName, m.manufacturer, m.model, m.serialNumber);
    m.geometry = geometry;
    m.workArea = geometry.adjusted(0, 0, 0, -40);
    m.dpiX = dpi;
    m.dpiY = dpi;
    m.primary = primary;
    return m;
}

class SettingsCentreTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        // The window's online lists ask the loopback, where nothing listens.
        env().setVar("DOVREL_STORE_BASE_URL", "http://127.0.0.1:1");
        env().setVar("DOVREL_FILETYPES_URL", "http://127.0.0.1:1/file-types.json");
        monitors_ = std::make_unique<platform::FakeMonitorSource>();
        platform::MonitorSource::setInstance(monitors_.get());
        useMonitors({settingsMonitor(QStringLiteral("A"), QRect(0, 0, 1920, 1080), 96, true)});
        QCursor::setPos(200, 200);
    }

    void TearDown() override
    {
        delete currentSettingsCenter();
        FileClassify::StopInstance();
        if (translator_) {
            QApplication::removeTranslator(translator_.get());
        }
        platform::MonitorSource::setInstance(nullptr);
        monitors_.reset();
        dvtest::TempEnvTest::TearDown();
    }

    void useMonitors(const QVector<platform::MonitorInfo> &list)
    {
        monitors_->setMonitors(list);
        ScreenList::instance().refresh();
    }

    // Opens a settings centre at the scale of a single monitor of `dpi`.
    BoxSettingsDlg *openAtDpi(double dpi)
    {
        useMonitors({settingsMonitor(QStringLiteral("A"), QRect(0, 0, 1920, 1080), dpi, true)});
        return showSettingsCenter(nullptr);
    }

    // Installs the compiled English translation and tells every widget.
    bool switchToEnglish()
    {
        translator_ = std::make_unique<QTranslator>();
        if (!translator_->load(settingsBuildRoot() + QStringLiteral("/bin/translations/dovrel_en.qm"))) {
            return false;
        }
        return QApplication::installTranslator(translator_.get());
    }

    std::unique_ptr<platform::FakeMonitorSource> monitors_;
    std::unique_ptr<QTranslator> translator_;
};

} // namespace settingstest
