#pragma once
// A fixture that swaps the process's monitors for fake ones and rebuilds the
// screen list from them.
#include "FileLines.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "support/TestEnv.h"

#include <QCursor>
#include <QVector>

#include <string>
#include <vector>

namespace screentest {

inline platform::MonitorInfo monitor(const QString &id, const QRect &geometry, const QRect &workArea, double dpi,
                                     bool primary)
{
    platform::MonitorInfo m;
    m.deviceName = id;
    m.deviceId = QStringLiteral("DISPLAY#Test#Panel#") + id;
    m.friendlyName = QStringLiteral("Test ") + id;
    m.model = id;
    m.geometry = geometry;
    m.workArea = workArea;
    m.dpiX = dpi;
    m.dpiY = dpi;
    m.primary = primary;
    return m;
}

// The primary monitor: 1920 x 1080 at 96 DPI, a 40 px task bar at the bottom.
inline platform::MonitorInfo primary96()
{
    return monitor(QStringLiteral("B"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96, true);
}

// A 1280 x 720 monitor at 144 DPI right of the primary one.
inline platform::MonitorInfo right144()
{
    return monitor(QStringLiteral("C"), QRect(1920, 0, 1280, 720), QRect(1920, 0, 1280, 720), 144, false);
}

class FakeScreensTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        platform::MonitorSource::setInstance(&source);
        QCursor::setPos(100, 100); // on the primary monitor of every fake set
    }
    void TearDown() override
    {
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        TempEnvTest::TearDown();
    }
    // Sets the monitors and rebuilds the screen list from them.
    void setScreens(const QVector<platform::MonitorInfo> &monitors)
    {
        source.setMonitors(monitors, false);
        ScreenList::instance().refresh();
    }

    platform::FakeMonitorSource source;
};

// The texts of one diagnostics category so far (time stamps cut off).
inline std::vector<std::string> diagTexts(DiagCategory category)
{
    flushDiagLog();
    std::vector<std::string> out;
    const std::string path = (diagDir() + "/" + diagLogFileName(static_cast<int>(category))).toStdString();
    for (const std::string &line : fileLines(path)) {
        const std::size_t stamp = line.find(' ');
        out.push_back(stamp == std::string::npos ? line : line.substr(stamp + 1));
    }
    return out;
}

// The texts of a category that begin with `prefix`.
inline std::vector<std::string> diagTextsStartingWith(DiagCategory category, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &t : diagTexts(category)) {
        if (t.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(t);
        }
    }
    return out;
}

} // namespace screentest
