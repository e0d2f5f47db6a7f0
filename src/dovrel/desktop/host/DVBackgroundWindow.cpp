#include "dovrel/desktop/host/DVBackgroundWindow.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/desktop/DesktopQuit.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/host/HostEvents.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "dovrel/desktop/hub/IHubWindow.h"
#include "platform/gui/NestedLoop.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/monitors/MonitorSource.h"
#include "platform/pipe/RegisteredMessage.h"
#include "platform/shell/Trash.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

DVBackgroundWindow *DVBackgroundWindow::s_instance = nullptr;
bool DVBackgroundWindow::s_built = false;
platform::Error DVBackgroundWindow::s_lastSetParentError = platform::kOk;
int DVBackgroundWindow::s_accessDeniedCount = 0;
std::function<void()> DVBackgroundWindow::s_accessDeniedNotice;

namespace {

const char *const kQuitForUpdate = "Dovrel.QuitForUpdate";

platform::DesktopView *view()
{
    return platform::DesktopView::instance();
}

} // namespace

DVBackgroundWindow *DVBackgroundWindow::instance()
{
    if (!s_instance && !s_built) {
        new DVBackgroundWindow;
    }
    return s_instance;
}

DVBackgroundWindow *DVBackgroundWindow::existing()
{
    return s_instance;
}

platform::Error DVBackgroundWindow::lastSetParentError()
{
    return s_lastSetParentError;
}

int DVBackgroundWindow::accessDeniedCount()
{
    return s_accessDeniedCount;
}

void DVBackgroundWindow::resetProcessStateForTest()
{
    s_built = s_instance != nullptr;
    s_lastSetParentError = platform::kOk;
    s_accessDeniedCount = 0;
}

void DVBackgroundWindow::setAccessDeniedNoticeForTest(std::function<void()> notice)
{
    s_accessDeniedNotice = std::move(notice);
}

int DVBackgroundWindow::openSettingsPageFor(const QByteArray &value)
{
    if (value.isEmpty()) {
        return -1;
    }
    bool ok = false;
    const int page = value.toInt(&ok, 10);
    if (ok) {
        return page;
    }
    return value == "wallpaper" ? 4 : 0;
}

DVBackgroundWindow::DVBackgroundWindow() : QWidget(nullptr), worker_(this)
{
    if (!s_instance) {
        s_instance = this;
    }
    s_built = true;
    worker_.Start();
    init();

    screenUpdateTimer_ = new QTimer(this);
    screenUpdateTimer_->setSingleShot(true);
    screenUpdateTimer_->setInterval(400);
    // A coarse timer may end up to a twentieth early: the screens settle for
    // the whole 400 ms before the layout follows them.
    screenUpdateTimer_->setTimerType(Qt::PreciseTimer);
    connect(screenUpdateTimer_, &QTimer::timeout, this,
            [this] { QCoreApplication::postEvent(this, new QEvent(hostevent::kScreenUpdate)); });

    geometryTimer_ = new QTimer(this);
    connect(geometryTimer_, &QTimer::timeout, this, &DVBackgroundWindow::CheckGeometry);
    geometryTimer_->start(2000);

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, &DVBackgroundWindow::OnScreenChanged);
        connect(app, &QGuiApplication::screenRemoved, this, &DVBackgroundWindow::OnScreenChanged);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &DVBackgroundWindow::OnScreenChanged);
    }
    // A screen that changes its resolution, its place or its scale is another
    // screen layout as much as one added or removed.
    connect(platform::MonitorSource::instance(), &platform::MonitorSource::monitorsChanged, this, [this] {
        std::vector<ScreenInfo> now;
        ScreenList::instance().refresh(&now);
        if (screenLayoutKey(now) != screenLayoutKey(screens_)) {
            OnScreenChanged();
        }
    });
    ApplyGeometry();
}

DVBackgroundWindow::~DVBackgroundWindow()
{
    // The windows deleted below send events as they go: none of them may
    // reach this window's filter while it is being taken apart.
    qApp->removeEventFilter(this);
    worker_.Stop();
    quitMessage_.reset(); // no quit request arrives from here on
    screens_.clear();
    // The hub saves and tears down what it owns while the host still stands.
    hub_ = nullptr;
    delete hubWidget_.data();
    deleteWallpaperHosts();
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

void DVBackgroundWindow::init()
{
    tracePhase("bg.init.begin");
    ensureDirectory(userDataDir().toStdString());
    tracePhase("bg.init.datapath");
    setObjectName(QStringLiteral("dv_background"));

    ScreenList::instance().refresh();
    mode_ = chooseHostMode(ScreenList::instance().screens(), *hostWallpaper());
    // Without a GL wallpaper or the GPU probe no window of the program draws
    // with OpenGL: plain raster windows keep the GL driver (some 11 MB of
    // private memory with a software renderer) from being loaded at all.
    const QByteArray gpuProbe = qgetenv("DV_GPU");
    const bool usesGl = mode_.glMode || (!gpuProbe.isEmpty() && gpuProbe != "0");
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, !usesGl);
    applyModeAttributes();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &DVBackgroundWindow::RepaintWallpaper);

    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (mode_.glMode || mode_.overlayCpu) {
        // Clicks on the desktop never take the foreground (see SetActivatable).
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        qApp->installEventFilter(this);
    }
    setWindowTitle(QStringLiteral("Dovrel"));
    view()->prepare(this);
    // The desktop covers the screens as they are; it is never fitted into a work area.
    platform::leaveOutOfWindowFitting(this);
    attachAtStart();

    hub_ = createHubWindow(this);
    hubWidget_ = hub_->widget();
    connect(hubWidget_.data(), &QObject::destroyed, this, [this] { hub_ = nullptr; });

    UpdateGlLayers();
    tracePhase("bg.desktopwindow.created");
    WatchRecycleBin();
    tracePhase("bg.init.done");

    tickTimer_ = new QTimer(this);
    connect(tickTimer_, &QTimer::timeout, this, &DVBackgroundWindow::OnTick);
    tickTimer_->start(2000);

    const QByteArray gpu = qgetenv("DV_GPU");
    if (!gpu.isEmpty() && gpu != "0") {
        gpuProbe_ = hostWallpaper()->createGpuProbe(this);
        if (QWidget *probe = gpuProbe_.data()) {
            probe->setGeometry(rect());
            if (!qgetenv("DV_GPU_TOP").isEmpty()) {
                probe->raise();
            } else {
                probe->lower();
            }
            probe->show();
            hostDiagLog(QStringLiteral("gpu probe: created, parent hwnd=0x%1").arg(QString::number(winId(), 16)));
        }
    }
    SchedulePin();
    scheduleSettingsPage();
    startQuitListener();
}

void DVBackgroundWindow::applyModeAttributes()
{
    const bool translucent = (mode_.glMode && !mode_.singleHost) || mode_.overlayCpu;
    if (translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
    } else if (mode_.glMode) {
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
    } else {
        setAutoFillBackground(true);
    }
}

void DVBackgroundWindow::scheduleSettingsPage()
{
    const int page = openSettingsPageFor(qgetenv("DV_OPEN_SETTINGS"));
    if (page < 0) {
        return;
    }
    QTimer::singleShot(2500, this, [this, page] {
        if (IDesktopWindow *desk = desktopWindow()) {
            desk->OpenSettingsPage(page);
        }
    });
}

void DVBackgroundWindow::startQuitListener()
{
    quitMessage_ = std::make_unique<platform::RegisteredMessage>(kQuitForUpdate);
    QPointer<DVBackgroundWindow> self(this);
    const platform::Error err = quitMessage_->listen([this](const platform::PeerIdentity &) {
        QMetaObject::invokeMethod(this, [this] { onQuitForUpdate(); }, Qt::QueuedConnection);
    });
    if (err != platform::kOk) {
        hostDiagLog(QStringLiteral("quit message: not listening err=%1").arg(err));
    }
}

void DVBackgroundWindow::onQuitForUpdate()
{
    tracePhase("wm.close(update/exit) -> quit");
    QTimer::singleShot(0, QCoreApplication::instance(), [] { quitDesktopProgram(); });
}

IDesktopWindow *DVBackgroundWindow::desktopWindow()
{
    return hub_ ? hub_->desktop() : nullptr;
}

IHubWindow *DVBackgroundWindow::hub() const
{
    return hub_;
}

void DVBackgroundWindow::RequestReattach()
{
    QCoreApplication::postEvent(this, new QEvent(hostevent::kReattach));
}

void DVBackgroundWindow::ApplyGeometry()
{
    const std::size_t was = screens_.size();
    ScreenList::instance().refresh(&screens_);
    hostDiagLog(QStringLiteral("screens: count=%1 (was %2)").arg(screens_.size()).arg(was));
    FitHostRect();
    if (hub_) {
        hub_->ApplyHostGeometry();
        hub_->onScreensChanged();
    }
    PostWallpaperTask(false);
    if (perMonitorHosts()) {
        EnsureWallpaperHosts();
        PlaceWallpaperHosts();
    }
    UpdateGlLayers();
}

void DVBackgroundWindow::OnScreenChanged()
{
    if (hub_) {
        hub_->FreezeLayoutSaving();
    }
    screenUpdateTimer_->start(400);
}

void DVBackgroundWindow::WatchRecycleBin()
{
    delete trashWatcher_;
    trashWatcher_ = nullptr;
    QStringList folders;
    for (const std::string &dir : platform::trashDirs()) {
        for (const char *sub : {"/files", "/info"}) {
            const QString folder = QString::fromStdString(dir + sub);
            if (QDir(folder).exists()) {
                folders << folder;
            }
        }
    }
    if (folders.isEmpty()) {
        return; // no Trash yet: no recycle-bin refresh until the next watch
    }
    trashWatcher_ = new QFileSystemWatcher(folders, this);
    connect(trashWatcher_, &QFileSystemWatcher::directoryChanged, this, &DVBackgroundWindow::onTrashChanged);
}

void DVBackgroundWindow::onTrashChanged()
{
    if (QWidget *hubWidget = hubWidget_.data()) {
        QCoreApplication::postEvent(hubWidget, new IconCacheEvent(QStringLiteral("desk-trash"), false));
    }
}

void DVBackgroundWindow::lowerHost()
{
    if (attachedParent_ && isVisible()) {
        view()->lower(this);
        // The monitors' wallpaper windows stay below the transparent host.
        for (const QPointer<QWidget> &window : glHosts_) {
            if (window) {
                view()->lower(window.data());
            }
        }
    }
}

void DVBackgroundWindow::OnTick()
{
    if (!firstTickDone_) {
        firstTickDone_ = true;
        hostDiagLog(QStringLiteral("timer: first 2s tick"));
    }
    checkAttach();
    HealAttachment();
    checkWallpaper();
    UpdateGlLayers();
    UpdateVideoPacing();
    WatchStalePopups();
    SchedulePin();
    // Without a window manager nothing keeps the desktop at the bottom.
    lowerHost();
    const QString z = describeZOrder(this);
    if (z.contains(QLatin1String("progman=0 ")) || z.contains(QLatin1String("progman=1 ")) ||
        z.contains(QLatin1String("progman=2 "))) {
        hostDiagLog(QStringLiteral("warn: desktop on top %1 %2").arg(z, describeFocus()));
    }
}

void DVBackgroundWindow::PostWallpaperTask(bool checkBackgroundColour)
{
    if (screens_.empty()) {
        hostDiagLog(QStringLiteral("wallpaper: skip, screens empty"));
        return;
    }
    hostWallpaper()->rebuild(screens_, checkBackgroundColour);
}

void DVBackgroundWindow::checkWallpaper()
{
    hostWallpaper()->check(screens_);
}

void DVBackgroundWindow::RepaintWallpaper()
{
    update();
    for (const QPointer<QWidget> &canvas : glCanvases_) {
        if (canvas) {
            canvas->update();
        }
    }
}

void DVBackgroundWindow::UpdateGlLayers()
{
    if (!mode_.glMode) {
        return;
    }
    if (!perMonitorHosts()) {
        hostWallpaper()->updateLayers(this, screens_);
        return;
    }
    // Each monitor's canvas gets that monitor's layer only.
    for (std::size_t i = 0; i < glCanvases_.size() && i < screens_.size(); ++i) {
        if (QWidget *canvas = glCanvases_[i].data()) {
            hostWallpaper()->updateMonitorLayer(canvas, screens_[i]);
        }
    }
}

void DVBackgroundWindow::HandleTask(void *, BaseTask *)
{
    // The wallpaper engine builds its images itself; nothing is queued here yet.
}

bool DVBackgroundWindow::event(QEvent *e)
{
    switch (static_cast<int>(e->type())) {
    case hostevent::kWallPaper:
        UpdateGlLayers();
        RepaintWallpaper();
        if (QWidget *hubWidget = hubWidget_.data()) {
            hubWidget->update();
        }
        return true;
    case hostevent::kScreenUpdate:
        ApplyGeometry();
        break;
    case hostevent::kReattach:
        Reattach();
        return true;
    case hostevent::kWallpaperRefresh:
        checkWallpaper();
        RepaintWallpaper();
        return true;
    case QEvent::Move:
    case QEvent::Resize:
        SchedulePin();
        break;
    case QEvent::Show:
        SchedulePin();
        // Once mapped, the window goes to the bottom.
        QTimer::singleShot(0, this, &DVBackgroundWindow::lowerHost);
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        handleActivation(e);
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void DVBackgroundWindow::paintEvent(QPaintEvent *e)
{
    if (mode_.glMode || mode_.overlayCpu) {
        return;
    }
    // A paint that reaches the host's bottom row across its width is a new
    // wallpaper (or a new size): the strip below follows it.
    if (!e || (e->rect().bottom() >= height() - 1 && e->rect().width() >= width())) {
        updateBackgroundRow();
    }
    const bool timing = isPaintDiagEnabled();
    QElapsedTimer timer;
    if (timing) {
        timer.start();
    }
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (e) {
            // What is repainted, for a wallpaper that works out its pixels.
            painter.setClipRegion(e->region());
        }
        hostWallpaper()->paint(painter, screens_);
    }
    if (timing) {
        recordPaintTime("background.paint", timer.nsecsElapsed());
    }
}

void DVBackgroundWindow::updateBackgroundRow()
{
    if (!attachedParent_ || screens_.empty()) {
        return;
    }
    const QRect v = screens_.front().virtualRect;
    if (v.width() < 1 || v.height() <= height()) {
        return;
    }
    QImage row(v.width(), 1, QImage::Format_RGB32);
    row.fill(palette().color(QPalette::Window));
    {
        QPainter painter(&row);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(0, -(v.height() - 1));
        hostWallpaper()->paint(painter, screens_);
    }
    if (row == backgroundRow_) {
        return;
    }
    backgroundRow_ = row;
    view()->setBackgroundRow(row);
}

void DVBackgroundWindow::contextMenuEvent(QContextMenuEvent *e)
{
    // The host's menu is for the host alone: a request that a child left
    // unused (the hub, a box or a floating window and their parts lie over
    // the point) shows no menu here.
    if (childAt(e->pos())) {
        e->accept();
        return;
    }
    // The display and personalisation entries of the system have no
    // counterpart here; the menu keeps the program's own two.
    QMenu menu;
    QAction *settings = menu.addAction(QIcon(QStringLiteral(":/dovrel/resource/setting.png")), tr("设置中心"));
    QAction *quit = menu.addAction(QIcon(QStringLiteral(":/dovrel/resource/exit.png")), tr("退出"));
    QAction *chosen = platform::runMenu(&menu, e->globalPos(), this);
    if (chosen == settings) {
        if (IDesktopWindow *desk = desktopWindow()) {
            desk->OpenSettingsPage(0);
        }
    } else if (chosen == quit) {
        quitDesktopProgram();
    }
}

namespace {

IHostWindow *makeHost()
{
    return DVBackgroundWindow::instance();
}

} // namespace

void installDesktopHost()
{
    setHostWindowFactory(&makeHost);
}
