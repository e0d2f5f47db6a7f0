#pragma once
// A desktop window for tests that need one behind the host window: every
// action does nothing, every manager is null. Tests override what they watch.
#include "dovrel/core/desktop/DesktopLayer.h"

#include <QWidget>

namespace dvtest {

class StubDesktopWindow : public IDesktopWindow {
public:
    QWidget *widget() override { return &hub_; }
    IBoxManager *boxManager() override { return nullptr; }
    INoteManager *noteManager() override { return nullptr; }
    ITodoManager *todoManager() override { return nullptr; }
    void OpenSettingsPage(int) override {}
    void ShowCleanWindow() override {}
    void resetLayout() override {}
    void DumpDesktopItemsDiag(const QString &) override {}
    void SaveDesktopLayout(bool, bool) override {}
    void SaveWidgetsLayout(bool) override {}
    void ShowUpdateDoneToast() override {}

private:
    QWidget hub_;
};

// A host window holding a hub widget, both answering as stubs: `widget()` is
// the hub. Tests place and show them and override what they watch.
class StubHostWithDesktop : public IHostWindow, public IDesktopWindow {
public:
    StubHostWithDesktop() : hub_(new QWidget(&host_)) {}

    QWidget *widget() override { return hub_; }
    IDesktopWindow *desktopWindow() override { return this; }
    void RequestReattach() override {}
    IBoxManager *boxManager() override { return nullptr; }
    INoteManager *noteManager() override { return nullptr; }
    ITodoManager *todoManager() override { return nullptr; }
    void OpenSettingsPage(int) override {}
    void ShowCleanWindow() override {}
    void resetLayout() override {}
    void DumpDesktopItemsDiag(const QString &) override {}
    void SaveDesktopLayout(bool, bool) override {}
    void SaveWidgetsLayout(bool) override {}
    void ShowUpdateDoneToast() override {}

protected:
    QWidget host_;
    QWidget *hub_;
};

} // namespace dvtest
