// The hub's construction, timers, one-time restores and ordered destruction.
#include "dovrel/desktop/hub/DVDesktopWindow.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowGestures.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "dovrel/core/desktop/NoteManager.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/core/startup/HotkeyActions.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/desktop/DesktopQuit.h"
#include "dovrel/desktop/hub/FolderDesktopView.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/HubFeatures.h"
#include "dovrel/items/files/FileActionMonitor.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/grid/DeskGlobals.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "dovrel/items/layout/DesktopFolderView.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTimer>

namespace {

// Null means the system clock; setWallClockForTest puts another one in, and null takes it out
// again.
DVDesktopWindow::WallClock g_wallClock = nullptr;

qint64 wallNowMs()
{
    return g_wallClock ? g_wallClock() : QDateTime::currentMSecsSinceEpoch();
}

QString describeForStall(QWidget *w)
{
    if (!w) {
        return QStringLiteral("-");
    }
    // Both texts go in through a single arg call, so a "%1" or "%2" inside a window title is left
    // as it stands.
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

bool settingOn(const QString &key)
{
    // A key that was never written counts as off, so ApplyHostGeometry opens nothing on a first
    // start.
    return dataConfig()->value(key, false).toBool();
}

bool groupOpen(const QString &group)
{
    return dataConfig()->value(group + QStringLiteral("/is_open"), false).toBool();
}

// What the global hot keys start, once the hub and its managers exist.
class HubHotkeys : public IHotkeyActions {
public:
    // Only references are kept: the hub and its features must outlive this object, which is why
    // the destructor resets hotkeys_ before features_.
    HubHotkeys(DVDesktopWindow &hub, IHubFeatures &features) : hub_(hub), features_(features) {}
    void tidyIconsIntoBox() override { hub_.TidyIconsIntoBox(); }
    // Host window, hub window, note manager: each step may be absent.
    void newNote() override
    {
        IDesktopWindow *hub = desktopWindow();
        if (INoteManager *notes = hub ? hub->noteManager() : nullptr) {
            notes->newNote();
        }
    }
    void showTodoWindow() override { features_.showTodoWindow(); }
    void showWeatherWindow() override { features_.showWeather(); }
    void showNewsWindow() override { features_.showNews(); }
    void showToolbox() override { features_.showToolbox(); }
    void showCleanWindow() override { features_.showCleanWindow(); }

private:
    DVDesktopWindow &hub_;
    IHubFeatures &features_;
};

// The desk icon size of the desktop's folder view.
int folderViewIconSize()
{
    ShellDeskIconInfo info;
    // 48 stands in when the shell's desktop view cannot be read.
    return readShellDesktopView(info) ? info.iconSize : 48;
}

} // namespace

void DVDesktopWindow::setWallClockForTest(WallClock clock)
{
    g_wallClock = clock;
}

// The order of the steps matters. The features exist before the timers that call them, the box
// layer before the item manager whose cell filter refers to it, the menu before initialise()
// connects it, and the worker starts last, so that no queued task runs against a half-built hub.
DVDesktopWindow::DVDesktopWindow(QWidget *host)
    : QWidget(host)
    , worker_(this)
    , sizeMonitor_(std::make_unique<FileSizeMonitor>(this))
{
    tracePhase("desk.ctor.begin");
    // Its windows open at what they want; they are fitted once the start has
    // settled their first places (SettleFirstPlaces).
    startFitHold_ = std::make_unique<platform::FitHold>();
    setProperty("dvDesktopLayer", true);
    enterDeskWindow(this);
    DVIconCache::instance().SetListener(this);
    DVIconCache::instance().StartLoop();
    // A filter on the application object sees the events of the other GUI-thread objects too, not
    // just the hub's; the destructor takes it off before anything else.
    qApp->installEventFilter(this);

    autosaveTimer_ = new QTimer(this);
    connect(autosaveTimer_, &QTimer::timeout, this, [this] { SaveDesktopLayout(true, false); });
    // Every five minutes, whether or not anything armed saveTimer_; both timers hand the write
    // over as an asynchronous, unforced save.
    autosaveTimer_->start(300000);
    saveTimer_ = new QTimer(this);
    // Single shot: it saves once after being armed and then rests until restartSaveTimer() is
    // called again.
    saveTimer_->setSingleShot(true);
    connect(saveTimer_, &QTimer::timeout, this, [this] { SaveDesktopLayout(true, false); });
    // Only the variable's presence counts; an empty value switches the dump on as well.
    if (qEnvironmentVariableIsSet("DOVREL_LAYOUT_DIAG")) {
        layoutDiagTimer_ = new QTimer(this);
        connect(layoutDiagTimer_, &QTimer::timeout, this, [this] { DumpTopologyDiag(QStringLiteral("tick")); });
        layoutDiagTimer_->start(2000);
    }
    // The starting point for the first tick. Left at 0, the first gap would be the whole time
    // since the epoch and be logged as a stall.
    lastStallTick_ = wallNowMs();
    auto *stallWatch = new QTimer(this);
    // A coarse timer may be off by about 5 percent, some 50 ms here, which is far from the 500 ms
    // of lateness that StallWatchTick reports.
    stallWatch->setTimerType(Qt::CoarseTimer);
    connect(stallWatch, &QTimer::timeout, this, &DVDesktopWindow::StallWatchTick);
    stallWatch->start(1000);
    widgetsSaveTimer_ = new QTimer(this);
    connect(widgetsSaveTimer_, &QTimer::timeout, this, [this] { SaveWidgetsLayout(false); });
    // The first tick, at two seconds, comes before the restore at three; saving stays held back
    // until that restore is done, so the stored places are not overwritten by the windows' opening
    // ones.
    widgetsSaveTimer_->start(2000);
    QTimer::singleShot(3000, Qt::CoarseTimer, this, &DVDesktopWindow::RestoreWidgetsLayout);
    // Made before the shutdown timer, whose handler uses features_ without a null check.
    features_ = createHubFeatures(this);
    shutdownTimer_ = new QTimer(this);
    connect(shutdownTimer_, &QTimer::timeout, this, [this] { features_->timedShutdownTick(); });
    shutdownTimer_->start(1000);

    boxManager_ = createDeskBoxLayer(this);
    noteManager_ = createNoteManager(this);
    todoManager_ = createTodoManager(this);
    tracePhase("desk.ctor.managers");

    // Must follow the creation of boxManager_: the cell filter takes its weak pointer at this
    // moment, and one taken from an empty pointer would never find the boxes.
    installItemManager(std::make_shared<DeskItemManager>());
    tracePhase("desk.ctor.desk_manager");
    labelFont_ = iconTitleFontPt(1.0);
    tracePhase("desk.ctor.font");
    QTimer::singleShot(800, Qt::PreciseTimer, this, &DVDesktopWindow::LoadVisuals);
    initDesktopGlobals();
    tracePhase("desk.ctor.initglobal");
    desktopMenu_ = new DesktopMenu(this);
    LoadDblClickHide();
    // The flag has just been read once by hand; from here on a reload of the settings reads it
    // again and a save of the settings writes it.
    connect(dataConfig(), &CDataConfig::envLoadConfig, this, &DVDesktopWindow::LoadDblClickHide);
    connect(dataConfig(), &CDataConfig::envSaveConfig, this, &DVDesktopWindow::SaveDblClickHide);
    tracePhase("desk.ctor.menu");
    tracePhase("desk.ctor.tray.begin");
    features_->start(this);
    connectFeatures();
    connectTodoChanges();
    tracePhase("desk.ctor.tray.done");
    // The first check comes after a minute, so it does not compete with the start; the repeating
    // timer below adds one every 30 minutes.
    QTimer::singleShot(60000, Qt::CoarseTimer, this, [this] { features_->runUpdateAutoCheck(); });
    updateCheckTimer_ = new QTimer(this);
    connect(updateCheckTimer_, &QTimer::timeout, this, [this] { features_->runUpdateAutoCheck(); });
    updateCheckTimer_->start(1800000);
    tracePhase("desk.ctor.init.begin");
    initialise();
    tracePhase("desk.ctor.init.done");
    hotkeys_ = std::make_unique<HubHotkeys>(*this, *features_);
    // Only a raw pointer is registered and the hub keeps ownership, so the registration has to be
    // withdrawn before hotkeys_ is destroyed.
    setHotkeyActions(hotkeys_.get());
    // The user's drags of the windows are known to the fitting.
    installWindowGestureWatch();
    RefreshBoxTodoBadges();
    worker_.Start();
    tracePhase("desk.ctor.done");
}

void DVDesktopWindow::initialise()
{
    setObjectName(QStringLiteral("dv_deskwindow"));
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setWindowFlags(Qt::FramelessWindowHint);
    // With paint diagnostics on, the whole hub repaints about 30 times a second, so paint costs
    // show up without any input.
    if (isPaintDiagEnabled()) {
        auto *repaint = new QTimer(this);
        // update() has several overloads; the empty argument list picks the one that repaints
        // everything.
        connect(repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        repaint->start(33);
    }
    connect(&folderMonitor_, &FilesMonitor::OnFilesChange, this, &DVDesktopWindow::OnFilesChange);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        // Another program can replace the clipboard while items are drawn as cut; the repaint
        // happens only when the set of cut paths really changed.
        if (syncCutPathsFromClipboard()) {
            update();
        }
    });
    // showSelectBadge() returns a reference to state shared with the item painting, so assigning
    // to the call sets it. The handler below keeps it current when the setting changes.
    showSelectBadge() = dataConfig()->GetIconSelectBadge();
    connect(dataConfig(), &CDataConfig::envIconSelectBadgeChanged, this, [this](bool show) {
        showSelectBadge() = show;
        update();
    });
    connectMenu();
}

void DVDesktopWindow::connectMenu()
{
    DesktopMenu *menu = desktopMenu_;
    connect(menu, &DesktopMenu::envEditItem, this, &DVDesktopWindow::RenameItem);
    connect(menu, &DesktopMenu::envCreateNewObject, this, &DVDesktopWindow::CreateNewObject);
    connect(menu, &DesktopMenu::envPasteDesktop, this, &DVDesktopWindow::PasteFiles);
    connect(menu, &DesktopMenu::envShowSystemDesktopContextMenu, this, &DVDesktopWindow::ShowExplorerDesktopMenu);
    connect(menu, &DesktopMenu::envTidyIconToBox, this, &DVDesktopWindow::TidyIconsIntoBox);
    connect(menu, &DesktopMenu::envShowToolbox, this, [this] { features_->showToolbox(); });
    // lastMenuPos_ is read when the command arrives, not when it is connected, so the box appears
    // where the menu was last opened.
    connect(menu, &DesktopMenu::envCreateBox, this, [this] { NewBoxAt(lastMenuPos_); });
    connect(menu, &DesktopMenu::envShowWeather, this, [this] { features_->showWeather(); });
    // The three size commands share one slot and the four sort commands below another; the
    // argument carried by the signal tells them apart.
    connect(menu, &DesktopMenu::envBIcon, this, &DVDesktopWindow::OnIconSize);
    connect(menu, &DesktopMenu::envMIcon, this, &DVDesktopWindow::OnIconSize);
    connect(menu, &DesktopMenu::envSIcon, this, &DVDesktopWindow::OnIconSize);
    connect(menu, &DesktopMenu::envByName, this, &DVDesktopWindow::OnSortBy);
    connect(menu, &DesktopMenu::envBySize, this, &DVDesktopWindow::OnSortBy);
    connect(menu, &DesktopMenu::envByType, this, &DVDesktopWindow::OnSortBy);
    connect(menu, &DesktopMenu::envByChangeDate, this, &DVDesktopWindow::OnSortBy);
    connect(menu, &DesktopMenu::envAutoIcon, this, &DVDesktopWindow::OnAutoArrange);
    connect(menu, &DesktopMenu::envRefreshDesktop, this, &DVDesktopWindow::OnRefreshDesktop);
    connect(menu, &DesktopMenu::envShowFeedback, this, &DVDesktopWindow::ShowFeedback);
    connect(menu, &DesktopMenu::envShowSettingCenter, this, &DVDesktopWindow::ShowSettingCenter);
    connect(menu, &DesktopMenu::envQuitApp, this, &DVDesktopWindow::RequestQuit);
}

// Must run after features_ exists. The to-do signals connected here are fed by
// connectTodoChanges(), so a notice travels from the to-do manager through the features' signal
// object to features_->notify.
void DVDesktopWindow::connectFeatures()
{
    HubFeatureSignals *features = features_->featureSignals();
    connect(features, &HubFeatureSignals::trayActivated, this, &DVDesktopWindow::OnTrayActivated);
    connect(features, &HubFeatureSignals::trayCreateBox, this, &DVDesktopWindow::NewBoxFromTray);
    connect(features, &HubFeatureSignals::trayShowSettingCenter, this, &DVDesktopWindow::ShowSettingCenter);
    connect(features, &HubFeatureSignals::feedbackNotify, this, [this](const QString &title, const QString &text) {
        // The result is used only for the diagnostic line; a notification that could not be shown
        // is not tried again.
        const bool shown = features_->notify(title, text);
        if (dpiDiagEnabled()) {
            diagLog(DiagCategory::Dpi, QStringLiteral("FEEDBACK notify title=%1 shown=%2").arg(title).arg(shown ? 1 : 0));
        }
    });
    connect(features, &HubFeatureSignals::todoNotify, this,
            [this](const QString &title, const QString &text) { features_->notify(title, text); });
    connect(features, &HubFeatureSignals::todoDataChanged, this,
            &DVDesktopWindow::RefreshBoxTodoBadges);
}

void DVDesktopWindow::connectTodoChanges()
{
    // The to-do manager lives in a layer above this one: its change signal and
    // its due notice are found by name and passed on as the features' signals.
    auto *manager = dynamic_cast<QObject *>(todoManager_.get());
    // The signal is looked up first because a connection by name fails only at run time, with a
    // warning, when the signal does not exist. indexOfSignal gives -1 in that case.
    if (manager && manager->metaObject()->indexOfSignal("sigDataChanged()") >= 0) {
        connect(manager, SIGNAL(sigDataChanged()), features_->featureSignals(), SIGNAL(todoDataChanged()));
    }
    if (manager && manager->metaObject()->indexOfSignal("sigNotify(QString,QString)") >= 0) {
        connect(manager, SIGNAL(sigNotify(QString,QString)), features_->featureSignals(),
                SIGNAL(todoNotify(QString,QString)));
    }
}

namespace {

// A box's label: its current tab's text, or "格子" without one.
QString hubBoxLabel(const QString &tabText)
{
    return tabText.isEmpty() ? DVDesktopWindow::tr("格子") : tabText;
}

} // namespace

// Pairs each box's label with its id, in the box layer's order, numbering repeated labels so that
// the user can tell them apart. Tabs "Work", "Work" and an empty one give "Work", "Work (2)" and
// "格子". Without a box layer the list is empty.
std::vector<std::pair<QString, std::string>> DVDesktopWindow::ListBoxes()
{
    std::vector<std::pair<QString, std::string>> out;
    if (!boxManager_) {
        return out;
    }
    QHash<QString, int> seen;
    for (const auto &box : boxManager_->boxTabTexts()) {
        const QString label = hubBoxLabel(box.second);
        // A label not seen before reads as 0, so its first box keeps the plain text and the second
        // gets earlier + 1 = 2.
        const int earlier = seen.value(label);
        seen.insert(label, earlier + 1);
        out.emplace_back(earlier > 0 ? QStringLiteral("%1 (%2)").arg(label).arg(earlier + 1) : label, box.first);
    }
    return out;
}

// Gives the plain label, without the number ListBoxes adds to a repeated one. An unknown id, or no
// box layer, gives an empty string.
QString DVDesktopWindow::BoxLabelForName(const std::string &boxId)
{
    if (boxManager_) {
        for (const auto &box : boxManager_->boxTabTexts()) {
            if (box.first == boxId) {
                return hubBoxLabel(box.second);
            }
        }
    }
    return {};
}

void DVDesktopWindow::LinkTodoListToBox(const std::string &listId, const std::string &boxId)
{
    if (!todoManager_) {
        return;
    }
    todoManager_->SetListBox(listId, boxId);
    // The link changes the counts of the box that gains the list and of the one that may lose it,
    // so all badges are counted again.
    RefreshBoxTodoBadges();
}

void DVDesktopWindow::RefreshBoxTodoBadges()
{
    if (!boxManager_) {
        return;
    }
    for (const auto &box : boxManager_->boxTabTexts()) {
        // Without a to-do manager each badge is set to 0 rather than left at an old count.
        boxManager_->setBoxTodoBadge(box.first, todoManager_ ? todoManager_->CountBoxTodos(box.first) : 0);
    }
}

void DVDesktopWindow::LoadDblClickHide()
{
    CDataConfig *config = dataConfig();
    // The group prefixes every key until endGroup(); left open, it would also prefix the full keys
    // that settingOn and groupOpen look up in the same settings.
    config->beginGroup(QStringLiteral("DVDesktopWindow"));
    dblClickHideIcons_ = config->value(QStringLiteral("dbl_click_hide"), false).toBool();
    config->endGroup();
}

void DVDesktopWindow::setDblClickHideIcons(bool on)
{
    dblClickHideIcons_ = on;
    SaveDblClickHide();
}

void DVDesktopWindow::SaveDblClickHide()
{
    CDataConfig *config = dataConfig();
    config->beginGroup(QStringLiteral("DVDesktopWindow"));
    config->setValue(QStringLiteral("dbl_click_hide"), dblClickHideIcons_);
    config->endGroup();
    config->sync();
}

// Quits at once when the user has turned the confirmation off. Otherwise a dialog that is already
// open is brought forward, so a second request does not stack another one on it.
void DVDesktopWindow::RequestQuit()
{
    if (!dataConfig()->GetQuitConfirm()) {
        quitDesktopProgram();
        return;
    }
    if (features_->raiseOpenQuitDialog()) {
        return;
    }
    // Only the result 1 quits; any other way of closing the dialog leaves the program running.
    if (features_->runQuitDialog() == 1) {
        quitDesktopProgram();
    }
}

void DVDesktopWindow::ShowFeedback()
{
    // A dialog of the desktop layer opens without a parent.
    QWidget *parent = window()->property("dvDesktopLayer").toBool() ? nullptr : this;
    features_->runFeedbackDialog(parent);
}

void DVDesktopWindow::ShowSettingCenter()
{
    features_->openSettingsPage(0);
}

// For a primary work area of 1920 x 1040 at the origin, right is 1919 and bottom 1039, which gives
// (959, 519). Without a primary screen the sums are 0 + -1, and halving them gives (0, 0).
QPoint DVDesktopWindow::trayNewBoxPoint(const std::vector<ScreenInfo> &screens)
{
    QRect work(0, 0, 0, 0); // the null rectangle: left 0, top 0, right -1, bottom -1
    for (const ScreenInfo &s : screens) {
        if (s.primary) {
            work = s.relWorkRect;
            break;
        }
    }
    // Integer division truncates toward zero, also left of and above the origin.
    return QPoint((work.left() + work.right()) / 2, (work.top() + work.bottom()) / 2);
}

void DVDesktopWindow::NewBoxFromTray()
{
    NewBoxAt(trayNewBoxPoint(ScreenList::instance().screens()));
}

void DVDesktopWindow::NewBoxAt(const QPoint &hubPoint)
{
    if (boxManager_) {
        // A QRect made from two corners includes both, hence 279 and 343 rather than 280 and 344.
        // The point (959, 519) gives corners (679, 503) and (1238, 862), which is 560 x 360.
        boxManager_->newBox(QRect(QPoint(hubPoint.x() - 280, hubPoint.y() - 16),
                                  QPoint(hubPoint.x() + 279, hubPoint.y() + 343)));
    }
}

// "settings" has no branch of its own: it shares the last one with every unknown value, so a
// damaged setting still opens something.
void DVDesktopWindow::OnTrayActivated()
{
    const QString action =
        dataConfig()->value(QStringLiteral("general/tray-double-click"), QStringLiteral("settings")).toString();
    diagLog(DiagCategory::Interaction, QStringLiteral("[tray] double-click action=%1").arg(action));
    if (action == QLatin1String("tidy")) {
        TidyIconsIntoBox();
    } else if (action == QLatin1String("weather")) {
        features_->showWeather();
    } else if (action == QLatin1String("news")) {
        features_->showNews();
    } else if (action == QLatin1String("todo")) {
        features_->showTodoWindow();
    } else if (action == QLatin1String("cleanup")) {
        ShowCleanWindow();
    } else {
        ShowSettingCenter();
    }
}

void DVDesktopWindow::TidyIconsIntoBox()
{
    if (!itemManager_ || !boxManager_) {
        return;
    }
    QList<BaseGridItem> items;
    // Only items that may be arranged are offered; with none, the box layer is not called and no
    // empty box is made.
    itemManager_->dumpCanArrange(items);
    if (items.isEmpty()) {
        return;
    }
    const QStringList taken = boxManager_->tidyIntoBox(items);
    if (taken.isEmpty()) {
        return;
    }
    // The box layer may take fewer items than it was offered. Only those it reports leave the
    // grid; the others keep their cells.
    itemManager_->RemoveTidiedItems(QSet<QString>(taken.cbegin(), taken.cend()));
    restartSaveTimer();
    update();
}

void DVDesktopWindow::MoveItemsOffBoxes()
{
    if (startFitHold_ || screenFitHold_) {
        // The boxes do not stand where they will yet: the items are looked at
        // once every window stands (SettleFirstPlaces, FitWindowsAfterScreenChange).
        return;
    }
    MoveItemsOffBoxesNow();
}

void DVDesktopWindow::MoveItemsOffBoxesNow()
{
    // The layout is saved and repainted only when an item really moved, so calls that find nothing
    // to do cost no write.
    if (itemManager_ && itemManager_->MoveItemsOffBlockedCells() > 0) {
        restartSaveTimer();
        update();
    }
}

void DVDesktopWindow::PlaceWaitingItems()
{
    // Same rule as above: no placed item, no save and no repaint.
    if (itemManager_ && itemManager_->PlaceWaitingItems() > 0) {
        restartSaveTimer();
        update();
    }
}

// Tears down from the outside in: first whatever could still call into the hub is cut off, then
// the layouts are saved while the managers that hold them still exist, then the worker stops, and
// only then do the managers go.
DVDesktopWindow::~DVDesktopWindow()
{
    // Nothing the teardown below sends reaches this window's filter.
    qApp->removeEventFilter(this);
    // No background file task reaches the hub from here on.
    retireDeskWindow();
    // The windows go with it: nothing is placed again on the way.
    for (std::unique_ptr<platform::FitHold> *hold : {&startFitHold_, &screenFitHold_}) {
        if (*hold) {
            (*hold)->letGoQuietly();
            hold->reset();
        }
    }
    FileActionMonitor::Instance().Clear();
    autosaveTimer_->stop();
    saveTimer_->stop();
    // Not asynchronous, unlike the timed saves: the layout is written here and does not depend on
    // the worker, which is stopped a few lines below.
    SaveDesktopLayout(false, true);
    SaveWidgetsLayout(true);
    flushWindowPlaces();
    keepOpeningPlaces(false);
    // Withdraws the raw pointer the constructor registered, before hotkeys_ is reset, so that a
    // hot key cannot reach a destroyed object.
    setHotkeyActions(nullptr);
    // Tasks run on the worker with this hub as their handler, so it has to stand still before the
    // members they use are destroyed.
    worker_.Stop();
    dataConfig()->Save();
    // The icon cache calls its listeners from its own threads, so the hub signs off while it is
    // still whole.
    DVIconCache::instance().RemoveListener(this);
    sizeMonitor_.reset();
    // Deleted by hand rather than left to the parent, so it goes while features_, which its
    // commands use, still exists.
    delete desktopMenu_;
    desktopMenu_ = nullptr;
    hotkeys_.reset();
    features_.reset();
    todoManager_.reset();
    noteManager_.reset();
    boxManager_.reset();
    // May go after the box layer: its cell filter holds only a weak pointer to it and treats a
    // vanished layer as no box.
    itemManager_.reset();
}

QPixmap arrowCursorPixmap()
{
    // The pictures live in this library's resources, linked in only when referenced.
    Q_INIT_RESOURCE(desktop);
    return QPixmap(QStringLiteral(":/dovrel/resource/cursor/arrow.png"));
}

// Runs once from the constructor's 800 ms timer. Until then the cursor and drag pictures are null
// and cursorExtent_ is (-1, -1).
void DVDesktopWindow::LoadVisuals()
{
    tracePhase("desk.visuals.begin");
    setCursor(Qt::ArrowCursor);
    tracePhase("desk.visuals.setcursor");
    cursorPixmap_ = arrowCursorPixmap();
    tracePhase("desk.visuals.getcursorpixmap");
    // In this format each pixel is one QRgb, which the cast of the scan line below relies on.
    const QImage image = cursorPixmap_.toImage().convertToFormat(QImage::Format_ARGB32);
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 0) {
                // Column and row are maximised separately, so the result need not be a visible
                // pixel itself: visible pixels at (3, 18) and (11, 9) give (11, 18). A picture
                // without any gives (0, 0).
                right = qMax(right, x);
                bottom = qMax(bottom, y);
            }
        }
    }
    cursorExtent_ = QPoint(right, bottom);
    tracePhase("desk.visuals.cursorsize");
    dragMovePixmap_ = QPixmap(QStringLiteral(":/dovrel/resource/state/drag_move.png"));
    dragCopyPixmap_ = QPixmap(QStringLiteral(":/dovrel/resource/state/drag_open_copy.png"));
    tracePhase("desk.visuals.done");
}

void DVDesktopWindow::installItemManager(std::shared_ptr<DeskItemManager> manager)
{
    itemManager_ = std::move(manager);
    // With the cache ready before the items load, they carry their final icons from the start;
    // otherwise the flag waits for the cache's first full refresh.
    if (DVIconCache::instance().IsReady()) {
        iconsSettled_ = true;
    }
    // The item manager stores the filter. A shared pointer in it would keep the box layer alive
    // past the destructor's boxManager_.reset().
    std::weak_ptr<IDeskBoxLayer> boxes = boxManager_;
    const QPointer<DVDesktopWindow> self(this);
    // True blocks the cell for items. A cell no box touches is free, and so is every cell once the
    // box layer is gone.
    itemManager_->SetCellFilter([boxes, self](const QRect &cell) {
        const std::shared_ptr<IDeskBoxLayer> layer = boxes.lock();
        if (!layer || !layer->isPointOnBox(cell)) {
            return false;
        }
        // Until the desktop has settled, the first box of a first start (made
        // before the items came in) takes no cell from them: it goes beside
        // them once they all stand, in the order they came in
        // (PlaceDefaultBoxesClearOfItems).
        return !self || self->firstPlacesSettled_ || !self->CellOnlyUnderDefaultBoxes(cell);
    });
}

bool DVDesktopWindow::CellOnlyUnderDefaultBoxes(const QRect &cell) const
{
    bool under = false;
    if (!boxManager_) {
        return false;
    }
    for (QWidget *w : ChildWindows(true)) {
        // Windows that are not boxes, hidden boxes and boxes lying elsewhere have no say about
        // this cell.
        if (!boxManager_->isBoxWindow(w) || w->isHidden() || !w->geometry().intersects(cell)) {
            continue;
        }
        // A single box that has left its default place decides the matter: the cell then counts as
        // blocked, even if a default box covers it too.
        if (!standsAtDefaultPlace(w)) {
            return false;
        }
        under = true;
    }
    return under;
}

// Finds blocked stretches of the GUI thread by how late its own one-second timer runs. A tick 1500
// ms or more after the last means at least half a second of delay; a thread blocked for four
// seconds logs a gap of about 4000 ms or more.
void DVDesktopWindow::StallWatchTick()
{
    const qint64 now = wallNowMs();
    const qint64 gap = now - lastStallTick_;
    // Moved on before the test, so each stall is reported once and the next gap starts from this
    // tick.
    lastStallTick_ = now;
    if (gap >= 1500) {
        diagLog(DiagCategory::Ui, QStringLiteral("[ui] stall gap=%1ms modal=%2 active=%3")
                                      .arg(gap)
                                      .arg(describeForStall(QApplication::activeModalWidget()),
                                           describeForStall(QApplication::activeWindow())));
    }
}

// Fits the hub to its host on every call, but brings back the windows of the last run only on the
// first: each flag is set before its timer is started, so a further call cannot queue the same
// window twice.
void DVDesktopWindow::ApplyHostGeometry()
{
    if (QWidget *host = parentWidget()) {
        setGeometry(0, 0, host->width(), host->height());
    }
    if (!restoredToolbox_) {
        restoredToolbox_ = true;
        // The zero delay lets the caller finish laying out the host first; the window opens from
        // the event loop afterwards. The toolbox needs both settings, so one that was created but
        // then hidden stays closed.
        QTimer::singleShot(0, this, [this] {
            if (settingOn(QStringLiteral("toolbox/created")) && settingOn(QStringLiteral("toolbox/visible"))) {
                features_->showToolbox();
            }
        });
    }
    if (!restoredTodo_) {
        restoredTodo_ = true;
        QTimer::singleShot(0, this, [this] {
            // The features decide this themselves, while the weather and news windows below go by
            // their groups' "is_open" setting.
            if (features_->todoWindowWanted()) {
                features_->showTodoWindow();
            }
        });
    }
    if (!restoredWeather_) {
        restoredWeather_ = true;
        QTimer::singleShot(0, this, [this] {
            if (groupOpen(QStringLiteral("DVWeatherWindow"))) {
                features_->showWeather();
            }
        });
    }
    if (!restoredNews_) {
        restoredNews_ = true;
        QTimer::singleShot(0, this, [this] {
            if (groupOpen(QStringLiteral("DVNewsWindow"))) {
                features_->showNews();
            }
        });
    }
}

IBoxManager *DVDesktopWindow::boxManager()
{
    return boxManager_.get();
}

void DVDesktopWindow::OpenSettingsPage(int page)
{
    features_->openSettingsPage(page);
}

void DVDesktopWindow::ShowCleanWindow()
{
    features_->showCleanWindow();
}

void DVDesktopWindow::ShowUpdateDoneToast()
{
    diagLog(DiagCategory::App, QStringLiteral("DVDesktopWindow::ShowUpdateDoneToast"));
    features_->showUpdateDoneToast();
}

void installDesktopHub()
{
    installFolderDesktopView();
    // The function is handed over, not a size read now, so the icon size can be asked for when the
    // settings need it.
    CDataConfig::setShellIconSizeSource(&folderViewIconSize);
}
