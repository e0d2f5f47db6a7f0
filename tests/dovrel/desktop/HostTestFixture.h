/*
 * Everything here works through process-wide hooks: SetUp puts a fake desktop view, fake monitors,
 * a hub factory and recording callbacks in place, and TearDown takes them out again. A test may
 * change view or monitors first, then calls makeHost() and reads what happened from hubCalls(),
 * quits, notices, the view's counters or hostLog(). Calls that the host makes to its hub land in
 * one shared HubCalls object, so a test needs no pointer to the hub.
 */
#pragma once
// A host window on a fake desktop view and fake monitors, with a hub that
// counts the host's calls and hooks that record quitting instead of doing it.
#include "FakeDesktopView.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/DesktopQuit.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/hub/IHubWindow.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <memory>

struct HubCalls {
    int applyHostGeometry = 0;
    int screensChanged = 0;
    int freeze = 0;
};

// The static in an inline function is one object for the whole program, whichever source file
// calls it. The counts therefore outlive the hub and carry over between tests unless SetUp resets
// them.
inline HubCalls &hubCalls()
{
    static HubCalls calls;
    return calls;
}

// A hub that only counts what the host asks of it.
class CountingHub : public QWidget, public IHubWindow {
public:
    explicit CountingHub(QWidget *host) : QWidget(host) {}
    QWidget *widget() override { return this; }
    IDesktopWindow *desktop() override { return nullptr; }
    void ApplyHostGeometry() override { ++hubCalls().applyHostGeometry; }
    void onScreensChanged() override { ++hubCalls().screensChanged; }
    void FreezeLayoutSaving() override { ++hubCalls().freeze; }

    // The raw pointer needs no delete by the caller: the hub is a child widget of host, and Qt
    // deletes it with its parent.
    static IHubWindow *make(QWidget *host) { return new CountingHub(host); }
};

inline platform::MonitorInfo testMonitor(const QString &name, const QRect &geometry, bool primary)
{
    platform::MonitorInfo m;
    m.deviceName = name;
    m.deviceId = QStringLiteral("DISPLAY#Test#Panel#") + name;
    m.geometry = geometry;
    m.workArea = geometry;
    m.primary = primary;
    return m;
}

class HostTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        QDir().mkpath(QString::fromStdString(env().runtimeDir()));
        monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, 1920, 1080), true)}, false);
        platform::MonitorSource::setInstance(&monitors);
        platform::DesktopView::setInstance(&view);
        setHubWindowFactory(&CountingHub::make);
        hubCalls() = HubCalls();
        resetHostDiagForTest();
        DVBackgroundWindow::resetProcessStateForTest();
        setQuitFunctionForTest([this] { ++quits; });
        DVBackgroundWindow::setAccessDeniedNoticeForTest([this] { ++notices; });
    }

    void TearDown() override
    {
        // The window goes first, while the fakes and hooks are still installed, so whatever its
        // destruction calls still reaches them.
        host.reset();
        setQuitFunctionForTest(nullptr);
        DVBackgroundWindow::setAccessDeniedNoticeForTest(nullptr);
        setHubWindowFactory(nullptr);
        platform::DesktopView::setInstance(nullptr);
        platform::MonitorSource::setInstance(nullptr);
        // Refreshing only makes sense after the fake source is gone; earlier it would read the
        // fake monitors again.
        ScreenList::instance().refresh();
        TempEnvTest::TearDown();
    }

    DVBackgroundWindow &makeHost()
    {
        host = std::make_unique<DVBackgroundWindow>();
        return *host;
    }

    QString hostLog() const
    {
        QFile file(hostDiagLogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    platform::FakeMonitorSource monitors;
    FakeDesktopView view;
    std::unique_ptr<DVBackgroundWindow> host;
    int quits = 0;
    int notices = 0;
};
