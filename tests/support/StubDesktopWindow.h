#pragma once
// A desktop window for tests that need one behind the host window: every
// action does nothing, every manager is null. Tests override what they watch.
#include "dovrel/core/desktop/DesktopLayer.h"

#include <QRect>
#include <QVector>
#include <QWidget>

namespace dvtest {

// What a hub reports as taken: the given item cells and its visible child
// widgets that are not windows, except `except`.
inline QVector<QRect> takenOnHub(const QWidget *hub, QVector<QRect> taken, const QWidget *except)
{
    for (QWidget *child : hub->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != except && child->isVisible() && !child->isWindow()) {
            taken.append(child->geometry());
        }
    }
    return taken;
}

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
