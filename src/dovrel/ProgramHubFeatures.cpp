/*
 * Serves the hub's requests by passing them to the tray icon, the update checker, the widget
 * managers and free functions of the shell. The constructor only stores the hub; start() builds
 * the tray, wires its signals and those of the feedback queue to one signals object, and creates
 * the weather and news managers. Until then the calls that need these parts do nothing or report
 * false or null. The hub and its two managers are held by QPointer, so once Qt has deleted them
 * the methods find null instead of a stale pointer.
 */
#include "dovrel/ProgramHubFeatures.h"

#include "dovrel/clean/ui/CleanWindow.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/SettingsCenter.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/core/screens/DpiTestDialogs.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/shell/DVToolboxWindow.h"
#include "dovrel/shell/DVTrayIcon.h"
#include "dovrel/shell/ShutoffSchedule.h"
#include "dovrel/shell/dialogs/DlgQuit.h"
#include "dovrel/shell/dialogs/FeedbackDlg.h"
#include "dovrel/shell/feedback/DVFeedbackQueue.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "dovrel/shell/update/UpdateToast.h"
#include "dovrel/widgets/newsview/DVNewsManager.h"
#include "dovrel/widgets/weatherview/DVWeatherManager.h"
#include "platform/gui/NestedLoop.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

// The tray is declared after hubSignals and checker and so is destroyed before them, while the
// receiver of its signals still exists. The QPointers own nothing.
struct ProgramHubFeatures::Parts {
    QPointer<QWidget> hub;
    HubFeatureSignals hubSignals;
    UpdateChecker checker;
    std::unique_ptr<DVTrayIcon> tray;
    QPointer<DVWeatherManager> weather;
    QPointer<DVNewsManager> news;
};

ProgramHubFeatures::ProgramHubFeatures(QWidget *hub) : d_(std::make_unique<Parts>())
{
    d_->hub = hub;
}

ProgramHubFeatures::~ProgramHubFeatures()
{
    // There is no tray when start() never ran. The menu is deleted while the tray that points to
    // it is still alive.
    if (d_->tray) {
        delete d_->tray->menu;
    }
    // If the hub went first it took these children along, the pointers read null and the deletes
    // do nothing. Otherwise deleting them here takes them out of the hub's children, so they are
    // not deleted twice.
    delete d_->weather.data();
    delete d_->news.data();
}

HubFeatureSignals *ProgramHubFeatures::featureSignals()
{
    return &d_->hubSignals;
}

bool ProgramHubFeatures::notify(const QString &title, const QString &text)
{
    // False before start(), since there is no tray to show the notice.
    return d_->tray && d_->tray->Notify(title, text);
}

void ProgramHubFeatures::start(QWidget *hub)
{
    // A null argument keeps the hub given to the constructor.
    if (hub) {
        d_->hub = hub;
    }
    d_->tray = std::make_unique<DVTrayIcon>();
    // The checker borrows the tray; the unique_ptr in Parts stays its owner.
    d_->checker.tray = d_->tray.get();
    attachTrayMenu(*d_->tray, d_->hub ? d_->hub->findChild<DesktopMenu *>() : nullptr);
    HubFeatureSignals *hubSignals = &d_->hubSignals;
    QObject::connect(d_->tray.get(), &DVTrayIcon::sigActivated, hubSignals, &HubFeatureSignals::trayActivated);
    QObject::connect(d_->tray.get(), &DVTrayIcon::sigCreateBox, hubSignals, &HubFeatureSignals::trayCreateBox);
    QObject::connect(d_->tray.get(), &DVTrayIcon::sigShowSettingCenter, hubSignals,
                     &HubFeatureSignals::trayShowSettingCenter);
    // The queue is a shared instance, so a repeated start() would connect it again and deliver
    // each notice twice without UniqueConnection. The connection comes before Start(), so that a
    // notice raised there already reaches the hub.
    QObject::connect(&DVFeedbackQueue::Instance(), &DVFeedbackQueue::sigNotify, hubSignals,
                     &HubFeatureSignals::feedbackNotify, Qt::UniqueConnection);
    DVFeedbackQueue::Instance().Start();
    recordStartVersion();
    refreshUpdateHistoryCache();
    // The widgets' managers live as long as the hub: they read and write
    // their settings now, their windows and services come on first show.
    if (d_->hub) {
        d_->weather = new DVWeatherManager(d_->hub);
        d_->news = new DVNewsManager(d_->hub);
    }
}

void ProgramHubFeatures::runUpdateAutoCheck()
{
    ::runUpdateAutoCheck(d_->checker);
}

void ProgramHubFeatures::showUpdateDoneToast()
{
    ::showUpdateDoneToast();
}

void ProgramHubFeatures::timedShutdownTick()
{
    ::timedShutdownTick(d_->hub);
}

void ProgramHubFeatures::showToolbox()
{
    ::showToolbox(d_->hub);
}

QWidget *ProgramHubFeatures::toolboxWindow()
{
    // Searches the hub's direct children only; a toolbox that is parented elsewhere is not found.
    // Null as well when the hub is gone.
    return d_->hub ? d_->hub->findChild<DVToolboxWindow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool ProgramHubFeatures::todoWindowWanted()
{
    ITodoManager *todos = hubTodoManager(d_->hub);
    return todos && todos->IsWindowOpen();
}

void ProgramHubFeatures::showTodoWindow()
{
    if (ITodoManager *todos = hubTodoManager(d_->hub)) {
        todos->ShowTodoWindow();
    }
}

void ProgramHubFeatures::showWeather()
{
    // Null before start() and after the hub was deleted; the request is then dropped.
    if (d_->weather) {
        d_->weather->showWindow();
    }
}

void ProgramHubFeatures::showNews()
{
    if (d_->news) {
        d_->news->showWindow();
    }
}

void ProgramHubFeatures::applyScreenChange(double primaryScale)
{
    // toolboxWindow() returns a plain QWidget; the cast passes its null through, so a toolbox that
    // was not created is skipped.
    if (auto *toolbox = qobject_cast<DVToolboxWindow *>(toolboxWindow())) {
        toolbox->applyScale(primaryScale);
    }
    if (d_->weather) {
        d_->weather->applyScale(primaryScale);
    }
    if (d_->news) {
        d_->news->applyScale(primaryScale);
    }
    // The to-do window gets no scale here, it is only kept within the screen.
    if (ITodoManager *todos = hubTodoManager(d_->hub)) {
        todos->KeepWindowOnScreen();
    }
}

void ProgramHubFeatures::openSettingsPage(int page)
{
    ::openSettingsPage(page);
}

void ProgramHubFeatures::showCleanWindow()
{
    ::showCleanWindow();
}

bool ProgramHubFeatures::raiseOpenQuitDialog()
{
    // False tells the caller that no quit dialog was open to raise.
    DlgQuit *open = DlgQuit::openDialog();
    if (!open) {
        return false;
    }
    open->raise();
    open->activateWindow();
    return true;
}

int ProgramHubFeatures::runQuitDialog()
{
    DlgQuit dialog; // no parent: nothing deletes it while it waits
    return platform::runDialog(&dialog);
}

void ProgramHubFeatures::runFeedbackDialog(QWidget *parent)
{
    // A parent deleted while the dialog waits takes it along.
    platform::LoopWindow<FeedbackDlg> dialog(parent);
    // Placed before the loop starts, because runDialog() returns only after the dialog has ended.
    centerDialogOnCursorScreen(dialog.get());
    platform::runDialog(dialog.get());
}

DVTrayIcon *ProgramHubFeatures::tray() const
{
    return d_->tray.get();
}

DVWeatherManager *ProgramHubFeatures::weatherManager() const
{
    return d_->weather;
}

DVNewsManager *ProgramHubFeatures::newsManager() const
{
    return d_->news;
}

std::unique_ptr<IHubFeatures> makeProgramHubFeatures(QWidget *hub)
{
    // Only stores the hub; the tray and the managers exist once start() is called.
    return std::make_unique<ProgramHubFeatures>(hub);
}

void installShellTestDialogs()
{
    // The two create callbacks build a new dialog on each call and pass it no parent, while
    // openQuitDialog only looks up one that is already open.
    ShellTestDialogs dialogs;
    dialogs.createQuitDialog = []() -> QDialog * { return new DlgQuit; };
    dialogs.openQuitDialog = []() -> QDialog * { return DlgQuit::openDialog(); };
    dialogs.createFeedbackDialog = []() -> QDialog * { return new FeedbackDlg; };
    dialogs.feedbackPopupShown = [](QDialog *dialog) { onFeedbackPopupShown(qobject_cast<FeedbackDlg *>(dialog)); };
    setShellTestDialogs(dialogs);
}
