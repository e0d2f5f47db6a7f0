#pragma once
// What the hub calls on the features above the desktop layer: the windows
// and services of the shell, the cleaning window, the weather and news
// widgets, the to-do window and the settings centre. The program composes
// one object serving them all (dovrel/ProgramHubFeatures.h) and installs its
// factory; the boxes have their own interface (BoxLayer.h). GUI thread.
#include <QObject>
#include <QString>

#include <memory>

class ITodoManager;
class QWidget;

// What the tray icon, the feedback queue and the to-do manager tell the hub.
class HubFeatureSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void trayActivated();
    void trayCreateBox();
    void trayShowSettingCenter();
    void feedbackNotify(const QString &title, const QString &text);
    void todoNotify(const QString &title, const QString &text);
    void todoDataChanged();
};

// The shell, widget, note and to-do features the hub starts and opens.
class IHubFeatures {
public:
    virtual ~IHubFeatures() = default;
    // The signals the hub connects to its handlers (never null).
    virtual HubFeatureSignals *featureSignals() = 0;
    // A notice to the user: the tray icon's balloon where a tray shows one,
    // else the desktop's notification service. False when neither took it.
    virtual bool notify(const QString &title, const QString &text) = 0;
    // Tray icon with its menu, feedback queue, start version, update
    // history, the weather and news managers: once, while the hub is built.
    virtual void start(QWidget *hub) = 0;
    virtual void runUpdateAutoCheck() = 0;
    // The notice that an update finished, with its sound.
    virtual void showUpdateDoneToast() = 0;
    virtual void timedShutdownTick() = 0;
    virtual void showToolbox() = 0;
    // The toolbox window once it exists (drops over it are not the hub's).
    virtual QWidget *toolboxWindow() { return nullptr; }
    // The to-do window's stored state says open and no window exists yet.
    virtual bool todoWindowWanted() = 0;
    virtual void showTodoWindow() = 0;
    virtual void showWeather() = 0;
    virtual void showNews() = 0;
    // Windows that follow the primary screen's scale and stay on screen.
    virtual void applyScreenChange(double primaryScale) = 0;
    virtual void openSettingsPage(int page) = 0;
    virtual void showCleanWindow() = 0;
    // The quit confirmation: whether one is open (then it is raised), and
    // running one modally (1 when the user confirmed).
    virtual bool raiseOpenQuitDialog() = 0;
    virtual int runQuitDialog() = 0;
    // The feedback dialog, modal, centred on the cursor's screen.
    virtual void runFeedbackDialog(QWidget *parent) = 0;
};

using HubFeaturesFactory = std::unique_ptr<IHubFeatures> (*)(QWidget *hub);
// nullptr removes it: a hub made without features (only tests do) has their
// signals, its to-do manager's window and the installed settings centre.
void setHubFeaturesFactory(HubFeaturesFactory factory);
std::unique_ptr<IHubFeatures> createHubFeatures(QWidget *hub);

// The to-do manager of `hub` (the hub's IDesktopWindow); null without one.
ITodoManager *hubTodoManager(QWidget *hub);
