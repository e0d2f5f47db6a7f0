/*
 * Runs a real DVDesktopWindow against recorders that the hub creates itself through factories.
 * Since a test gets no pointer to those recorders, their answers and records live in static
 * members and in two shared stores: hubLog() for events whose order matters and featureCalls() for
 * plain counts. SetUp clears all of these before it installs the factories, a test then sets the
 * answers it wants and calls makeHub(), and TearDown deletes the widgets before it removes the
 * factories.
 */
#pragma once
// A desktop window (the hub) in a plain host widget over fake monitors, its
// desktop folder in the test's private home, the box layer and the feature
// windows replaced by recorders.
#include "HostTestFixture.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/items/layout/LayoutDocuments.h"
#include "platform/fs/Paths.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/desktop/hub/FolderDesktopView.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/HubFeatures.h"
#include "dovrel/items/grid/DeskGlobals.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "platform/fs/KnownFolders.h"

#include <QFile>
#include <QTest>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What the hub asked of the box layer and the features, in order.
inline std::vector<std::string> &hubLog()
{
    // One list for the box layer, the features and the file receiver, so a test can check the
    // order of events between them.
    static std::vector<std::string> log;
    return log;
}

inline std::map<std::string, int> &featureCalls()
{
    // Reading a name that was never counted with [] gives 0, so a test can compare without looking
    // the name up first.
    static std::map<std::string, int> calls;
    return calls;
}

class RecordingBoxLayer : public IDeskBoxLayer {
public:
    void saveBoxContent(bool, bool) override {}
    void saveBoxPositions(bool, bool) override {}
    bool isPointOnBox(const QRect &) override { return false; }
    void requestBoxPositions(const QString &) override
    {
        // Counted before the callback runs. The callback runs inside the hub's request, so a test
        // can change state at exactly that moment.
        ++featureCalls()["requestBoxPositions"];
        if (onRequestPositions) {
            onRequestPositions();
        }
    }
    void OnFileDeleted(const QString &path) override { hubLog().push_back("delete " + path.toStdString()); }
    int OnFileRenamed(const QString &, const QString &) override { return 0; }
    void updateIcon(const QString &, bool) override {}
    void updateAllIcons() override {}
    void collectKeys(QHash<QString, int> &out) override
    {
        for (const QString &key : boxKeys) {
            out.insert(key, 1);
        }
    }
    void updateScale() override {}
    void setPositionsFrozen(bool on) override { hubLog().push_back(on ? "box positions frozen" : "box positions free"); }
    QString positionFile() const override { return positionPath; }
    QString layoutKey() const override { return layoutKeyValue; }
    QStringList collectItemPaths() override { return boxKeys; }
    // A child widget with the property "testBoxId" stands for a box window.
    bool describeBox(const QWidget *w, DeskBoxDiag &out) override
    {
        // A widget without the property is no box: the answer is false and out stays untouched.
        // For a box, the tab count and the list are fixed sample data.
        const QVariant id = w->property("testBoxId");
        if (!id.isValid()) {
            return false;
        }
        out.id = id.toString();
        out.folded = w->property("testBoxFolded").toBool();
        out.tabs = 2;
        out.lists = {{1, {QStringLiteral("/d/a.txt"), QStringLiteral("b")}}};
        return true;
    }
    bool isBoxWindow(const QWidget *w) override { return w->property("testBoxId").isValid(); }
    bool isBoxShadow(const QWidget *w) override { return w->property("testBoxShadow").toBool(); }
    // The box takes every offered item but those in tidyRefused.
    QStringList tidyIntoBox(const QList<BaseGridItem> &items) override
    {
        // Every item is recorded as offered, but only accepted ones are returned and added to
        // boxKeys, so collectKeys() reports them from then on. With a and b offered and b refused,
        // the result is a, tidyOffered gains a and b, and boxKeys gains a.
        QStringList taken;
        for (const BaseGridItem &item : items) {
            tidyOffered << item.Key();
            if (!tidyRefused.contains(item.Key())) {
                taken << item.Key();
                boxKeys << item.Key();
            }
        }
        return taken;
    }
    void newBox(const QRect &r) override
    {
        // A rectangle at 10,20 of size 300 by 200 is logged as "new box 10,20 300x200".
        hubLog().push_back(QStringLiteral("new box %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString());
    }
    // These statics are not inline, so each needs one definition in a source file. A new one also
    // has to be reset in HubTest::SetUp, or its value carries over into the next test.
    static QStringList tidyOffered;
    static QStringList tidyRefused;
    static QStringList boxKeys;
    static QString positionPath;
    static QString layoutKeyValue;
    static std::function<void()> onRequestPositions;
};

class RecordingFeatures : public IHubFeatures {
public:
    // The emitter is a member, so the pointer is valid only as long as this object lives.
    HubFeatureSignals *featureSignals() override { return &emitter; }
    bool notify(const QString &title, const QString &) override
    {
        hubLog().push_back("notify " + title.toStdString());
        return true;
    }
    HubFeatureSignals emitter;
    void start(QWidget *) override { ++featureCalls()["start"]; }
    void runUpdateAutoCheck() override {}
    void showUpdateDoneToast() override { ++featureCalls()["update toast"]; }
    void timedShutdownTick() override {}
    void showToolbox() override { ++featureCalls()["toolbox"]; }
    QWidget *toolboxWindow() override { return toolbox; }
    bool todoWindowWanted() override { return todoWanted; }
    void showTodoWindow() override { ++featureCalls()["todo"]; }
    void showWeather() override { ++featureCalls()["weather"]; }
    void showNews() override { ++featureCalls()["news"]; }
    void applyScreenChange(double) override {}
    void openSettingsPage(int) override { ++featureCalls()["settings"]; }
    void showCleanWindow() override { ++featureCalls()["clean"]; }
    // Counts a raise only if the dialog is open, and the return value tells the caller whether it
    // was.
    bool raiseOpenQuitDialog() override
    {
        if (quitDialogOpen) {
            ++featureCalls()["raise quit"];
        }
        return quitDialogOpen;
    }
    int runQuitDialog() override
    {
        ++featureCalls()["quit dialog"];
        // Plays a modal dialog without showing one. While the callback runs the flag is set, so a
        // second quit request made there finds the dialog open in raiseOpenQuitDialog(). The flag
        // drops before quitAnswer is returned.
        quitDialogOpen = true;
        if (whileQuitDialogOpen) {
            whileQuitDialogOpen();
        }
        quitDialogOpen = false;
        return quitAnswer;
    }
    void runFeedbackDialog(QWidget *parent) override { feedbackParent = parent; ++featureCalls()["feedback"]; }
    static bool todoWanted;
    static bool quitDialogOpen;
    static int quitAnswer;
    static std::function<void()> whileQuitDialogOpen;
    static QWidget *feedbackParent;
    static inline QWidget *toolbox = nullptr;
};

// Records what reaches a receiver that announced a file.
class RecordingReceiver : public IFileChangeEvent {
public:
    // Returns true, and logs the path together with the hint so that a test can check both.
    bool OnFileCreated(const QString &path, const QPoint &hint) override
    {
        hubLog().push_back("receiver " + path.toStdString() + " at " + std::to_string(hint.x()) + "," +
                           std::to_string(hint.y()));
        return true;
    }
    void OnFileDeleted(const QString &) override {}
    bool OnFileRenamed(const QString &, const QString &) override { return true; }
};

class HubTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Takes out the fake view that the base class has just installed; the hub here sits in a
        // plain widget, not in a DVBackgroundWindow.
        platform::DesktopView::setInstance(nullptr);
        monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, 1280, 800), true)}, false);
        // The base class set a 1920 x 1080 monitor, so the list is read again after the change to
        // 1280 x 800.
        ScreenList::instance().refresh();
        hubLog().clear();
        featureCalls().clear();
        RecordingBoxLayer::boxKeys.clear();
        RecordingBoxLayer::tidyOffered.clear();
        RecordingBoxLayer::tidyRefused.clear();
        RecordingBoxLayer::positionPath.clear();
        RecordingBoxLayer::layoutKeyValue.clear();
        RecordingBoxLayer::onRequestPositions = nullptr;
        RecordingFeatures::todoWanted = false;
        RecordingFeatures::quitDialogOpen = false;
        RecordingFeatures::quitAnswer = 0;
        RecordingFeatures::whileQuitDialogOpen = nullptr;
        RecordingFeatures::feedbackParent = nullptr;
        RecordingFeatures::toolbox = nullptr;
        setDeskBoxLayerFactory([](QWidget *) -> std::shared_ptr<IDeskBoxLayer> { return std::make_shared<RecordingBoxLayer>(); });
        setHubFeaturesFactory([](QWidget *) -> std::unique_ptr<IHubFeatures> { return std::make_unique<RecordingFeatures>(); });
        setStockLinkIconSource([] { return QImage(); });
        installFolderDesktopView();
        // Asked only after the base SetUp has prepared the test's environment, so that the path
        // lies in the private home.
        desk = QString::fromStdString(platform::userDesktop());
        QDir().mkpath(desk);
    }

    void TearDown() override
    {
        // The widget goes while the recorders, sources and fake monitors are still in place, so
        // its destruction still meets them. Deleting null is harmless when a test never called
        // makeHub().
        delete hostWidget;
        hostWidget = nullptr;
        setDeskBoxLayerFactory(nullptr);
        setHubFeaturesFactory(nullptr);
        setDesktopFolderViewSource(nullptr);
        setStockLinkIconSource(nullptr);
        DVDesktopWindow::setWallClockForTest(nullptr);
        DVDesktopWindow::setIconUpdateForTest(nullptr);
        DVDesktopWindow::setScreenRetryDelayForTest(1500);
        HostTest::TearDown();
    }

    // Creates the file, or cuts an existing one down to a single byte. The returned path is the
    // key that item() looks up.
    QString file(const QString &name)
    {
        const QString path = desk + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }

    // Builds the hub in a 1280 x 799 host and loads the first layout.
    DVDesktopWindow &makeHub()
    {
        // TearDown deletes only the widget held here last, so a test that builds a second hub has
        // to delete the first host itself.
        hostWidget = new QWidget;
        hostWidget->resize(1280, 799);
        hub = new DVDesktopWindow(hostWidget);
        // The hub gets its size first, so the layout loaded by the next call starts from the
        // host's real area.
        hub->ApplyHostGeometry();
        hub->onScreensChanged();
        return *hub;
    }

    // Needs a hub from makeHub(), and gives null when the grid holds no item under this path.
    DeskGridItem *item(const QString &path) { return hub->items()->keyIndex.value(path); }

    // SetUp does not start the logs; a test that reads them calls this, and they then go into its
    // own data home.
    void startDiagnostics() { initDiagnostics(QString::fromStdString(env().dataHome() + "/Dovrel")); }

    QString desk;
    QWidget *hostWidget = nullptr;
    DVDesktopWindow *hub = nullptr;
};
