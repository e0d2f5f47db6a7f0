/*
 * Gives the hub its shell features by wrapping another IHubFeatures: calls for the tray, updates,
 * toolbox, shutdown tick and the quit and feedback dialogs are answered here, and the others pass
 * through to the wrapped object. makeShellHubFeatures builds the pair. Tray notices are refused
 * until start() has created the tray icon. Signals from the tray and the feedback queue are
 * relayed through the wrapped object's HubFeatureSignals, so a listener needs only that one
 * sender.
 */
#include "dovrel/shell/ShellHubFeatures.h"

#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/shell/DVToolboxWindow.h"
#include "dovrel/shell/DVTrayIcon.h"
#include "dovrel/shell/ShutoffSchedule.h"
#include "dovrel/shell/dialogs/DlgQuit.h"
#include "dovrel/shell/dialogs/FeedbackDlg.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/screens/DpiTestDialogs.h"
#include "dovrel/shell/feedback/DVFeedbackQueue.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "dovrel/shell/update/UpdateToast.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

class ShellHubFeatures : public IHubFeatures {
public:
    ShellHubFeatures(QWidget *hub, std::unique_ptr<IHubFeatures> rest)
        : hub_(hub)
        , rest_(std::move(rest))
    {
    }
    ~ShellHubFeatures() override
    {
        // tray_ is null when start() never ran. The menu is deleted by hand while the icon still
        // exists, since the members are destroyed only after this body.
        if (tray_) {
            delete tray_->menu;
        }
    }

    // The tray icon with its menu, then the start version and the history.
    void start(QWidget *hub) override
    {
        tray_ = std::make_unique<DVTrayIcon>();
        checker_.tray = tray_.get();
        attachTrayMenu(*tray_, hub ? hub->findChild<DesktopMenu *>() : nullptr);
        HubFeatureSignals *hubSignals = rest_->featureSignals();
        QObject::connect(tray_.get(), &DVTrayIcon::sigActivated, hubSignals, &HubFeatureSignals::trayActivated);
        QObject::connect(tray_.get(), &DVTrayIcon::sigCreateBox, hubSignals, &HubFeatureSignals::trayCreateBox);
        QObject::connect(tray_.get(), &DVTrayIcon::sigShowSettingCenter, hubSignals,
                         &HubFeatureSignals::trayShowSettingCenter);
        // The queue is a shared instance, not remade here like the tray icon, so UniqueConnection
        // keeps a repeated start() from delivering a notice twice. Connecting before Start() means
        // a notice emitted from there on finds its receiver.
        QObject::connect(&DVFeedbackQueue::Instance(), &DVFeedbackQueue::sigNotify, hubSignals,
                         &HubFeatureSignals::feedbackNotify, Qt::UniqueConnection);
        DVFeedbackQueue::Instance().Start();
        recordStartVersion();
        refreshUpdateHistoryCache();
    }
    bool trayNotify(const QString &title, const QString &text) override
    {
        return tray_ && tray_->Notify(title, text);
    }
    // The leading :: picks the free function. Without it the member of the same name hides it, and
    // showUpdateDoneToast, for one, would call itself without end.
    void runUpdateAutoCheck() override { ::runUpdateAutoCheck(checker_); }
    void showUpdateDoneToast() override { ::showUpdateDoneToast(); }

    void timedShutdownTick() override { ::timedShutdownTick(hub_); }
    void showToolbox() override { ::showToolbox(hub_); }
    QWidget *toolboxWindow() override
    {
        // Looks only at the hub's direct children, so a toolbox nested deeper is not found. The
        // result is null when there is none or the hub has been destroyed.
        return hub_ ? hub_->findChild<DVToolboxWindow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    void applyScreenChange(double primaryScale) override
    {
        if (auto *toolbox = qobject_cast<DVToolboxWindow *>(toolboxWindow())) {
            toolbox->applyScale(primaryScale);
        }
        rest_->applyScreenChange(primaryScale);
    }

    HubFeatureSignals *featureSignals() override { return rest_->featureSignals(); }
    bool todoWindowWanted() override { return rest_->todoWindowWanted(); }
    void showTodoWindow() override { rest_->showTodoWindow(); }
    void showWeather() override { rest_->showWeather(); }
    void showNews() override { rest_->showNews(); }
    void openSettingsPage(int page) override { rest_->openSettingsPage(page); }
    void showCleanWindow() override { rest_->showCleanWindow(); }
    bool raiseOpenQuitDialog() override
    {
        DlgQuit *open = DlgQuit::openDialog();
        if (!open) {
            return false;
        }
        open->raise();
        open->activateWindow();
        return true;
    }
    int runQuitDialog() override
    {
        DlgQuit dialog;
        return dialog.exec();
    }
    void runFeedbackDialog(QWidget *parent) override
    {
        FeedbackDlg dialog(parent);
        centerDialogOnCursorScreen(&dialog);
        dialog.exec();
    }

private:
    // Not owned. QPointer turns null when the hub is destroyed, and the shutdown tick accepts a
    // null hub.
    QPointer<QWidget> hub_;
    std::unique_ptr<IHubFeatures> rest_;
    UpdateChecker checker_;
    std::unique_ptr<DVTrayIcon> tray_;
};

// The DPI test keys open the real quit and feedback dialogs.
void installShellTestDialogs()
{
    ShellTestDialogs dialogs;
    // The create functions return a new dialog without a parent, so whoever calls them has to see
    // to its deletion.
    dialogs.createQuitDialog = []() -> QDialog * { return new DlgQuit; };
    dialogs.openQuitDialog = []() -> QDialog * { return DlgQuit::openDialog(); };
    dialogs.createFeedbackDialog = []() -> QDialog * { return new FeedbackDlg; };
    dialogs.feedbackPopupShown = [](QDialog *dialog) { onFeedbackPopupShown(qobject_cast<FeedbackDlg *>(dialog)); };
    setShellTestDialogs(dialogs);
}

} // namespace

std::unique_ptr<IHubFeatures> makeShellHubFeatures(QWidget *hub)
{
    installShellTestDialogs();
    return std::make_unique<ShellHubFeatures>(hub, makeLoggingHubFeatures());
}
