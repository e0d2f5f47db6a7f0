#pragma once
// A desktop view whose answers a test sets: whether there is a view to
// attach under, what attaching answers, which windows died and how the
// host's native window stands. It records what the host asked of it.
#include "platform/gui/desktop/DesktopView.h"

#include <QWidget>

#include <deque>
#include <set>

class FakeDesktopView : public platform::DesktopView {
    Q_OBJECT
public:
    static constexpr platform::ViewHandle kView = 0x5000;

    platform::ViewHandle shell = kView;        // 0: no view found
    std::deque<platform::Error> attachResults; // answered in turn, then kOk
    std::set<platform::ViewHandle> dead;       // windows that no longer exist
    bool brokenState = false;                  // the host lost its desktop type
    int attachCalls = 0;
    int restyleCalls = 0;
    int lowerCalls = 0;

    void prepare(QWidget *) override {}
    platform::ViewHandle findShellView() override { return shell; }
    platform::Error attach(QWidget *host, platform::ViewHandle) override
    {
        ++attachCalls;
        host->winId();
        if (attachResults.empty()) {
            return platform::kOk;
        }
        const platform::Error err = attachResults.front();
        attachResults.pop_front();
        return err;
    }
    void restyle(QWidget *, platform::ViewHandle) override
    {
        ++restyleCalls;
        brokenState = false;
    }
    bool isWindow(platform::ViewHandle window) override { return window != 0 && dead.count(window) == 0; }
    platform::ViewHandle handleOf(QWidget *host) override
    {
        return host ? static_cast<platform::ViewHandle>(host->internalWinId()) : 0;
    }
    platform::ViewAttachState attachState(QWidget *host) override
    {
        platform::ViewAttachState state;
        state.valid = isWindow(handleOf(host));
        state.parent = brokenState ? 0x1 : shell;
        state.desktopType = !brokenState;
        state.noActivate = !brokenState;
        return state;
    }
    void lower(QWidget *) override { ++lowerCalls; }
    QRect nativeRect(QWidget *host) override { return host->geometry(); }
    QString describeWindow(platform::ViewHandle window) override
    {
        return isWindow(window) ? platform::describeWindowText(window, QStringLiteral("Fake"), QRect()) : QStringLiteral("0x0");
    }
    QString describeFocus() override { return QStringLiteral("fg=0x0 under=0x0 capture=0x0 menuOwner=0x0"); }
    QString describeZOrder(QWidget *) override { return platform::describeZOrderText(3, 2, -1, 0, QStringLiteral("App")); }
    void setBackgroundRow(const QImage &row) override
    {
        backgroundRow = row;
        ++backgroundRowCalls;
    }

    QImage backgroundRow; // the row the host last handed over
    int backgroundRowCalls = 0;
};
