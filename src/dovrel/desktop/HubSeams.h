#pragma once
// What the hub calls on the features that are not built yet: the box layer
// (over the core's IBoxManager) and the windows and services of the shell,
// notes, to-dos and widgets. Until each feature exists, a stand-in that only
// logs its calls is used: it has no boxes and opens no window. GUI thread.
#include "dovrel/core/seams/BoxesSeam.h"

#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class BaseGridItem;
class QWidget;

// What the layout diagnostics tell of one box window.
struct DeskBoxDiag {
    QString id;
    bool folded = false;
    int tabs = 0;
    // Per tab that lists items: its index and the keys of its record index.
    std::vector<std::pair<int, QStringList>> lists;
};

// The boxes as the hub uses them.
class IDeskBoxLayer : public IBoxManager {
public:
    // A visible box covers the cell (the grid does not place items there).
    virtual bool isPointOnBox(const QRect &cell) = 0;
    // Loads the box positions of a screen slot.
    virtual void requestBoxPositions(const QString &slotKey) = 0;
    // Every box drops the path.
    virtual void OnFileDeleted(const QString &path) = 0;
    // Non-zero when a box held the old path.
    virtual int OnFileRenamed(const QString &oldPath, const QString &newPath) = 0;
    virtual void updateIcon(const QString &path, bool all) = 0;
    virtual void updateAllIcons() = 0;
    // Sets out[key] = 1 for the key of every item held in a box.
    virtual void collectKeys(QHash<QString, int> &out) = 0;
    // Every box takes the scale of its screen again.
    virtual void updateScale() = 0;
    // While set, box positions are not written (a monitor change is under way).
    virtual void setPositionsFrozen(bool) {}
    // The box position document of the current slot; empty without boxes.
    virtual QString positionFile() const { return {}; }
    // The screen-layout key when the box positions were last requested.
    virtual QString layoutKey() const { return {}; }
    // The paths of the items held in every box.
    virtual QStringList collectItemPaths() { return {}; }
    // Describes `widget` when it is a box window; false otherwise.
    virtual bool describeBox(const QWidget *, DeskBoxDiag &) { return false; }
    // `widget` is a box window.
    virtual bool isBoxWindow(const QWidget *) { return false; }
    // `widget` is a box's shadow, which follows its box on its own.
    virtual bool isBoxShadow(const QWidget *) { return false; }
    // Sorts desktop items into the first box (a new one when there is none);
    // the keys of the items the box now lists: only those leave the grid.
    virtual QStringList tidyIntoBox(const QList<BaseGridItem> &) { return {}; }
    // A new empty box at a hub rectangle, registered.
    virtual void newBox(const QRect &) {}
    // Per box in the manager's order: its id and the text of its current tab
    // ("" without one).
    virtual std::vector<std::pair<std::string, QString>> boxTabTexts() { return {}; }
    // Shows `count` as the to-do badge on the title bar of the box with that id.
    virtual void setBoxTodoBadge(const std::string &, int) {}
};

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
    // A balloon of the tray icon; false when nothing was shown.
    virtual bool trayNotify(const QString &title, const QString &text) = 0;
    // Tray icon with its menu, feedback queue, start version and update
    // history: once, while the hub is built.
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

using DeskBoxLayerFactory = std::shared_ptr<IDeskBoxLayer> (*)(QWidget *hub);
using HubFeaturesFactory = std::unique_ptr<IHubFeatures> (*)(QWidget *hub);
// nullptr restores the logging stand-ins.
void setDeskBoxLayerFactory(DeskBoxLayerFactory factory);
void setHubFeaturesFactory(HubFeaturesFactory factory);
std::shared_ptr<IDeskBoxLayer> createDeskBoxLayer(QWidget *hub);
std::unique_ptr<IHubFeatures> createHubFeatures(QWidget *hub);
// The logging stand-in of the features (a feature may wrap it for the parts it
// does not build).
std::unique_ptr<IHubFeatures> makeLoggingHubFeatures();
