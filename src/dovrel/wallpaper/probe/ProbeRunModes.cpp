/*
 * Runs one of four checks of how GL canvases and translucent Qt widgets show together, from
 * building the windows to the exit code. Each mode empties the host GL log, collects its top-level
 * windows in an owning vector and hands them to runProbeLoop with a lambda that logs sizes and
 * saves pictures. That lambda holds plain widget pointers, so it may run only until the loop
 * function clears the vector. Positions come from the monitors' global rectangles and are shifted
 * by the virtual desktop's corner wherever a window or child needs local ones.
 */
#include "dovrel/wallpaper/probe/ProbeRunModes.h"

#include "dovrel/core/base/ImageFile.h"
#include "dovrel/wallpaper/probe/ProbeDesktopView.h"
#include "dovrel/wallpaper/probe/ProbeGlCanvas.h"
#include "dovrel/wallpaper/probe/ProbeLog.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gui/fit/WindowFitter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace {

const char kHostStyle[] = "background:#101014;";
const char kOverlayStyle[] = "background: transparent;";
const char kTileStyle[] = "background: rgba(255,255,255,34); color:#F4F7FF;border:1px solid rgba(255,255,255,60); "
                          "border-radius:8px; padding:6px;";
const char kPanelStyle[] = "background: rgba(25,32,45,150); border:1px solid rgba(255,255,255,50); border-radius:12px;";
const char kOverlayPanelStyle[] =
    "background: rgba(25,32,45,120); border:1px solid rgba(255,255,255,50); border-radius:12px;";
const char kPanelLabelStyle[] = "color:#F0F4FF;background:transparent;";

// Without a translation the source text comes back, so the %1 markers are there for arg() either
// way.
QString probeText(const char *text)
{
    return QCoreApplication::translate("GpuProbeRunModes", text);
}

QString hex(std::uint64_t handle)
{
    return QString::number(handle, 16);
}

QString folderFor(const char *name)
{
    const QString dir = QString::fromStdString(platform::runtimeDir()) + QLatin1Char('/') + QLatin1String(name);
    // Makes missing parent folders too and accepts an existing one, so repeated runs share the
    // folder.
    QDir().mkpath(dir);
    return dir;
}

// The host has no parent, so the caller must take ownership; the modes put it into their windows
// vector at once.
QWidget *makeHost(const QRect &geometry)
{
    auto *host = new QWidget(nullptr, Qt::FramelessWindowHint);
    host->setStyleSheet(QLatin1String(kHostStyle));
    platform::leaveOutOfWindowFitting(host);
    host->setGeometry(geometry);
    return host;
}

// The canvas belongs to its parent and is deleted with it. The mouse attribute covers its children
// as well, so an overlay placed on it gets no mouse events either.
ProbeGlCanvas *makeCanvas(QWidget *parent, const QString &label, int index)
{
    auto *canvas =
        new ProbeGlCanvas(parent, label, ProbeGlCanvas::firstColour(index), ProbeGlCanvas::secondColour(index));
    canvas->setAttribute(Qt::WA_TransparentForMouseEvents);
    return canvas;
}

// Takes the parent's size at this moment, so the parent needs its geometry first. There is no
// layout: whoever resizes the parent later must resize the overlay too.
QWidget *makeOverlay(QWidget *parent)
{
    auto *overlay = new QWidget(parent);
    overlay->setAttribute(Qt::WA_TranslucentBackground);
    overlay->setStyleSheet(QLatin1String(kOverlayStyle));
    overlay->setGeometry(parent->rect());
    return overlay;
}

void addTile(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *tile = new QLabel(text, parent);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QLatin1String(kTileStyle));
    tile->setGeometry(geometry);
}

void addPanel(QWidget *parent, const QString &text, const QRect &geometry, const char *style)
{
    auto *panel = new QFrame(parent);
    panel->setStyleSheet(QLatin1String(style));
    panel->setGeometry(geometry);
    auto *label = new QLabel(text, panel);
    label->setAlignment(Qt::AlignCenter);
    // A style sheet without a selector also reaches child widgets. The label's own transparent
    // background keeps the panel's translucent fill from being painted twice.
    label->setStyleSheet(QLatin1String(kPanelLabelStyle));
    // Uses the panel's size, so it has to follow the panel's setGeometry.
    label->setGeometry(panel->rect());
}

// The log names a picture only once it has been written; a failed write leaves no line. Callers
// pass false to save silently.
void saveShot(const QImage &image, const QString &dir, const QString &name, bool logged = true)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (writeImageFile(image, path, "PNG") && logged) {
        hostGlProbeLog(QStringLiteral("saved %1").arg(path));
    }
}

// The rectangle around all screens. Its corner can be negative when a monitor lies left of or
// above the primary one. Without a screen, the 1x1 rectangle keeps later sizes valid.
QRect virtualGeometry()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry() : QRect(0, 0, 1, 1);
}

// Schedules the snapshot and the quits, runs the loop and deletes the windows.
int runProbeLoop(int snapshotMs, const std::function<void()> &snapshot, std::vector<std::unique_ptr<QWidget>> windows)
{
    // A quit that is due ends the run: a snapshot due as well (a loop that
    // started late) is skipped.
    auto ended = std::make_shared<bool>(false);
    // The timers hold copies of the lambdas, so the flag sits behind a shared pointer; a bool
    // captured by value would give each copy its own.
    const auto quit = [ended] {
        *ended = true;
        QCoreApplication::quit();
    };
    QTimer::singleShot(snapshotMs, qApp, [snapshot, ended] {
        // Also guards the time after the run: a snapshot timer still pending then must not touch
        // the deleted widgets.
        if (!*ended) {
            snapshot();
        }
    });
    QTimer::singleShot(2500, qApp, quit);
    bool ok = false;
    // Adds a second quit beside the fixed one, and the earlier one wins: 500 ends the run before a
    // snapshot due at 1200, while 5000 still ends at 2500. An unset or non-numeric variable leaves
    // ok false and adds nothing.
    const int linger = qEnvironmentVariableIntValue("DV_PROBE_LINGER_MS", &ok);
    if (ok) {
        QTimer::singleShot(linger, qApp, quit);
    }
    const int code = QApplication::exec();
    // Deletes the hosts, and the canvases and overlays that are their children, while the
    // QApplication still exists, as widgets require.
    windows.clear();
    return code;
}

} // namespace

// Asking for the path also creates the folder. The return after the switch serves values outside
// the enum.
QString probeOutputDir(GpuProbeMode mode)
{
    switch (mode) {
    case GpuProbeMode::HostGl: return folderFor("dovrel_hostgl");
    case GpuProbeMode::HostGlMulti: return folderFor("dovrel_hostgl_multi");
    case GpuProbeMode::HostGlPerMonitor: return folderFor("dovrel_hostgl_permonitor");
    case GpuProbeMode::Overlay: return folderFor("dovrel_overlay_probe");
    }
    return QString();
}

// One host with one canvas and an overlay inside it. It starts as a window of fixed size;
// attaching puts it under the desktop window and stretches it over the whole virtual desktop.
int runHostGlProbe(bool attach)
{
    startHostGlProbeLog();
    const QString dir = probeOutputDir(GpuProbeMode::HostGl);
    std::vector<std::unique_ptr<QWidget>> windows;
    QWidget *host = makeHost(QRect(120, 120, 1200, 800));
    windows.emplace_back(host);
    host->setWindowTitle(QStringLiteral("host-gl probe"));
    ProbeGlCanvas *canvas = makeCanvas(host, probeText("GL 画布"), 0);
    // Has to come before makeOverlay, which copies the canvas's size.
    canvas->setGeometry(host->rect());
    QWidget *overlay = makeOverlay(canvas);
    for (int i = 0; i < 6; ++i) {
        // A step of 130 for a width of 110 leaves gaps of 20. The sixth tile spans 690 to 800 and
        // so fits the 1200 wide host.
        addTile(overlay, probeText("📁\n图标 %1").arg(i + 1), QRect(40 + 130 * i, 140, 110, 100));
    }
    addPanel(overlay, probeText("半透明面板<br/>应盖在 GL 上"), QRect(40, 320, 420, 220), kPanelStyle);
    host->show();
    if (attach) {
        const std::uint64_t view = findProbeDesktopView();
        // When no desktop window is found, view is 0 and the host goes under the root instead.
        const int err = setProbeParent(host, view);
        // Under a parent, coordinates count from the parent's corner, so the virtual desktop's own
        // offset is dropped and only its size is used.
        const QRect full(QPoint(0, 0), virtualGeometry().size());
        host->setGeometry(full);
        host->show();
        // Neither child follows the host by itself, so both are stretched by hand.
        canvas->setGeometry(full);
        overlay->setGeometry(full);
        // err only tells whether a native window was there to move. The parent is therefore read
        // back from the X server, which shows whether the move took effect.
        hostGlProbeLog(QStringLiteral("attach: worker=%1 self=%2 err=%3 parent=%4 style=0x%5 ex=0x%6 size=%7x%8")
                           .arg(hex(view), hex(host->winId()))
                           .arg(err)
                           .arg(hex(probeWindowParent(host->winId())))
                           .arg(0, 0, 16)
                           .arg(0, 0, 16)
                           .arg(host->width())
                           .arg(host->height()));
    }
    // Copies the pointers, not the widgets; runProbeLoop keeps those alive until the loop has
    // ended.
    auto snapshot = [=] {
        hostGlProbeLog(QStringLiteral("sizes: host=%1x%2 gl=%3x%4 desktop=%5x%6 dpr=%7 context=%8")
                           .arg(host->width())
                           .arg(host->height())
                           .arg(canvas->width())
                           .arg(canvas->height())
                           .arg(overlay->width())
                           .arg(overlay->height())
                           .arg(canvas->devicePixelRatioF())
                           .arg(canvas->context() ? 1 : 0));
        // winId() gives a child widget a native window if it has none yet, so the pictures below
        // are taken in that state.
        hostGlProbeLog(QStringLiteral("host=%1 gl=%2 desktop=%3 renderer=%4")
                           .arg(hex(host->winId()), hex(canvas->winId()), hex(overlay->winId()), canvas->renderer()));
        // Three views of the same scene: the widget tree as Qt renders it, the GL canvas alone,
        // and what the screen gives for the host's window. Comparing them shows at which stage
        // something is lost.
        saveShot(host->grab().toImage(), dir, QStringLiteral("host_grab.png"));
        saveShot(canvas->grabFramebuffer(), dir, QStringLiteral("gl_framebuffer.png"));
        if (QScreen *screen = host->screen()) {
            saveShot(screen->grabWindow(host->winId()).toImage(), dir, QStringLiteral("screen.png"));
        }
    };
    // Ownership moves into the loop function, so host, canvas and overlay must not be used after
    // this call.
    return runProbeLoop(1200, snapshot, std::move(windows));
}

// One host spans the virtual desktop and holds a canvas for each monitor, which tests several GL
// canvases inside a single native window.
int runHostGlMulti(bool attach)
{
    startHostGlProbeLog();
    const QString dir = probeOutputDir(GpuProbeMode::HostGlMulti);
    const QVector<ProbeMonitor> monitors = enumProbeMonitors();
    const QRect virt = virtualGeometry();
    hostGlProbeLog(QStringLiteral("multi: virtual=%1,%2 %3x%4 monitors=%5")
                       .arg(virt.x())
                       .arg(virt.y())
                       .arg(virt.width())
                       .arg(virt.height())
                       .arg(monitors.size()));
    std::vector<std::unique_ptr<QWidget>> windows;
    QWidget *host = makeHost(virt);
    windows.emplace_back(host);
    QVector<ProbeGlCanvas *> canvases;
    for (int i = 0; i < monitors.size(); ++i) {
        const ProbeMonitor &m = monitors[i];
        ProbeGlCanvas *canvas = makeCanvas(host,
                                           probeText("屏 %1 GL：%2 %3x%4")
                                               .arg(i + 1)
                                               .arg(m.deviceName)
                                               .arg(m.rect.width())
                                               .arg(m.rect.height()),
                                           i);
        // Turns global into host coordinates. With the virtual corner at -1920,0 a monitor at
        // -1920,0 lands at 0,0 and one at 0,0 lands at 1920,0.
        canvas->setGeometry(m.rect.translated(-virt.topLeft()));
        QWidget *overlay = makeOverlay(canvas);
        for (int j = 0; j < 3; ++j) {
            addTile(overlay, probeText("📁\n屏%1 图标%2").arg(i + 1).arg(j + 1), QRect(40 + 130 * j, 140, 110, 100));
        }
        addPanel(overlay, probeText("屏 %1 的半透明面板").arg(i + 1), QRect(40, 300, 420, 180), kPanelStyle);
        // Appended in monitor order; the attach loop below relies on canvas i belonging to monitor
        // i.
        canvases.append(canvas);
    }
    if (attach) {
        const std::uint64_t view = findProbeDesktopView();
        // The host has not been shown yet; setProbeParent creates its native window itself.
        const int err = setProbeParent(host, view);
        host->setGeometry(QRect(QPoint(0, 0), virt.size()));
        for (int i = 0; i < canvases.size(); ++i) {
            // These are the same values as at creation: they are relative to the host, which moves
            // but keeps its size.
            canvases[i]->setGeometry(monitors[i].rect.translated(-virt.topLeft()));
        }
        hostGlProbeLog(QStringLiteral("multi attach: worker=%1 self=%2 err=%3 parent=%4")
                           .arg(hex(view), hex(host->winId()))
                           .arg(err)
                           .arg(hex(probeWindowParent(host->winId()))));
    }
    // Shown once all children exist, since children of a hidden parent appear together with it.
    host->show();
    auto snapshot = [=] {
        for (int i = 0; i < canvases.size(); ++i) {
            ProbeGlCanvas *canvas = canvases[i];
            hostGlProbeLog(QStringLiteral("multi gl%1: geometry=%2,%3 %4x%5 renderer=%6")
                               .arg(i + 1)
                               .arg(canvas->x())
                               .arg(canvas->y())
                               .arg(canvas->width())
                               .arg(canvas->height())
                               .arg(canvas->renderer()));
            // Each canvas gets its own file, numbered from 1 like the labels on screen.
            saveShot(canvas->grabFramebuffer(), dir, QStringLiteral("gl_%1.png").arg(i + 1));
        }
        saveShot(host->grab().toImage(), dir, QStringLiteral("host_grab.png"));
    };
    return runProbeLoop(1500, snapshot, std::move(windows));
}

// Each monitor gets a host of its own, attached separately, so every canvas sits in a different
// top-level window. This is the counterpart of runHostGlMulti with its single shared host.
int runHostGlPerMonitor(bool attach)
{
    startHostGlProbeLog();
    const QString dir = probeOutputDir(GpuProbeMode::HostGlPerMonitor);
    const QVector<ProbeMonitor> monitors = enumProbeMonitors();
    const QRect virt = virtualGeometry();
    hostGlProbeLog(QStringLiteral("permonitor: virtual=%1,%2 monitors=%3")
                       .arg(virt.x())
                       .arg(virt.y())
                       .arg(monitors.size()));
    std::vector<std::unique_ptr<QWidget>> windows;
    QVector<QWidget *> hosts;
    QVector<ProbeGlCanvas *> canvases;
    for (int i = 0; i < monitors.size(); ++i) {
        const ProbeMonitor &m = monitors[i];
        // Still a top-level window here, so the monitor's global rectangle fits unchanged.
        QWidget *host = makeHost(m.rect);
        windows.emplace_back(host);
        host->show();
        ProbeGlCanvas *canvas = makeCanvas(host, probeText("独立 host 屏 %1：%2").arg(i + 1).arg(m.deviceName), i);
        canvas->setGeometry(host->rect());
        canvas->show();
        QWidget *overlay = makeOverlay(canvas);
        for (int j = 0; j < 3; ++j) {
            addTile(overlay, probeText("📁\n屏%1 host图标%2").arg(i + 1).arg(j + 1),
                    QRect(40 + 130 * j, 140, 110, 100));
        }
        if (attach) {
            const std::uint64_t view = findProbeDesktopView();
            const int err = setProbeParent(host, view);
            // The host's place under the desktop window: with the virtual corner at -1280,0 a
            // monitor at 1920,0 gets local 3200,0.
            const QPoint local = m.rect.topLeft() - virt.topLeft();
            host->setGeometry(QRect(local, m.rect.size()));
            hostGlProbeLog(QStringLiteral("permonitor attach %1: self=%2 err=%3 parent=%4 local=%5,%6 size=%7x%8")
                               .arg(i + 1)
                               .arg(hex(host->winId()))
                               .arg(err)
                               .arg(hex(probeWindowParent(host->winId())))
                               .arg(local.x())
                               .arg(local.y())
                               .arg(m.rect.width())
                               .arg(m.rect.height()));
        }
        host->show();
        canvas->show();
        // hosts and canvases grow together, so one index in the snapshot means the same monitor in
        // both. The owner is the windows vector, not these lists.
        hosts.append(host);
        canvases.append(canvas);
    }
    auto snapshot = [=] {
        for (int i = 0; i < hosts.size(); ++i) {
            hostGlProbeLog(QStringLiteral("permonitor unit %1: host=%2x%3 gl=%4x%5 renderer=%6")
                               .arg(i + 1)
                               .arg(hosts[i]->width())
                               .arg(hosts[i]->height())
                               .arg(canvases[i]->width())
                               .arg(canvases[i]->height())
                               .arg(canvases[i]->renderer()));
            saveShot(canvases[i]->grabFramebuffer(), dir, QStringLiteral("monitor_%1_gl.png").arg(i + 1));
            saveShot(hosts[i]->grab().toImage(), dir, QStringLiteral("monitor_%1_host.png").arg(i + 1));
        }
    };
    return runProbeLoop(1500, snapshot, std::move(windows));
}

// Here the translucent part is a top-level window of its own above the GL hosts, not a child of
// the canvases. With attach the windows stay top-level and are only shifted so that the virtual
// desktop's corner lies at 0,0.
int runOverlayProbe(bool attach)
{
    startHostGlProbeLog();
    const QString dir = probeOutputDir(GpuProbeMode::Overlay);
    const QVector<ProbeMonitor> monitors = enumProbeMonitors();
    const QRect virt = virtualGeometry();
    std::vector<std::unique_ptr<QWidget>> windows;
    QVector<ProbeGlCanvas *> canvases;
    for (int i = 0; i < monitors.size(); ++i) {
        const ProbeMonitor &m = monitors[i];
        auto *host = new QWidget(nullptr, Qt::FramelessWindowHint);
        windows.emplace_back(host);
        platform::leaveOutOfWindowFitting(host);
        host->setStyleSheet(QLatin1String(kHostStyle));
        // Sets the size only; without attach the position is left to the window system.
        host->resize(m.rect.size());
        host->show();
        ProbeGlCanvas *canvas = makeCanvas(host, probeText("底层 GL 屏 %1").arg(i + 1), i);
        canvas->setGeometry(host->rect());
        // The host is already visible, and a child added to a visible parent stays hidden until it
        // is shown itself.
        canvas->show();
        if (attach) {
            host->setGeometry(QRect(m.rect.topLeft() - virt.topLeft(), m.rect.size()));
            host->show();
            canvas->show();
        }
        canvases.append(canvas);
    }
    auto *overlay = new QWidget(nullptr, Qt::FramelessWindowHint);
    windows.emplace_back(overlay);
    platform::leaveOutOfWindowFitting(overlay);
    // Must be set before the first show: the native window gets its alpha channel when it is
    // created.
    overlay->setAttribute(Qt::WA_TranslucentBackground);
    overlay->setAttribute(Qt::WA_NoSystemBackground);
    overlay->setAutoFillBackground(false);
    overlay->setStyleSheet(QLatin1String(kOverlayStyle));
    overlay->setGeometry(virt);
    for (int i = 0; i < monitors.size(); ++i) {
        // The overlay starts at the virtual corner, so each monitor's items need its offset. For
        // an offset of 1920,0 the second tile starts at 1920 + 40 + 140 = 2100.
        const QPoint offset = monitors[i].rect.topLeft() - virt.topLeft();
        for (int j = 0; j < 3; ++j) {
            addTile(overlay, probeText("📁\noverlay 屏%1 图标%2").arg(i + 1).arg(j + 1),
                    QRect(offset + QPoint(40 + 140 * j, 140), QSize(120, 100)));
        }
        addPanel(overlay, probeText("overlay 半透明面板（屏 %1）").arg(i + 1),
                 QRect(offset + QPoint(40, 300), QSize(420, 180)), kOverlayPanelStyle);
    }
    overlay->show();
    if (attach) {
        // The same shift as for the hosts above, which keeps the tiles over their monitors.
        overlay->setGeometry(QRect(QPoint(0, 0), virt.size()));
        overlay->show();
        // The hosts are separate windows in the same stack, so the overlay has to be brought above
        // them.
        overlay->raise();
        hostGlProbeLog(QStringLiteral("overlay: self=%1 parent=%2 style=0x%3 ex=0x%4 rect=%5,%6 %7x%8")
                           .arg(hex(overlay->winId()), hex(probeWindowParent(overlay->winId())))
                           .arg(0, 0, 16)
                           .arg(0, 0, 16)
                           .arg(virt.x())
                           .arg(virt.y())
                           .arg(virt.width())
                           .arg(virt.height()));
    }
    auto snapshot = [=] {
        for (int i = 0; i < canvases.size(); ++i) {
            hostGlProbeLog(QStringLiteral("overlay gl%1: %2x%3 renderer=%4")
                               .arg(i + 1)
                               .arg(canvases[i]->width())
                               .arg(canvases[i]->height())
                               .arg(canvases[i]->renderer()));
            // Saved without a log line; in this mode only the overlay picture is reported.
            saveShot(canvases[i]->grabFramebuffer(), dir, QStringLiteral("gl_%1.png").arg(i + 1), false);
        }
        // grab() renders this widget and its children alone, so the canvases beneath are not in
        // the picture.
        saveShot(overlay->grab().toImage(), dir, QStringLiteral("overlay_grab.png"));
    };
    return runProbeLoop(1500, snapshot, std::move(windows));
}

// Gives back the event loop's exit code, or 1 for a value outside the enum.
int runGpuProbeMode(GpuProbeMode mode, bool attach)
{
    switch (mode) {
    case GpuProbeMode::HostGl: return runHostGlProbe(attach);
    case GpuProbeMode::HostGlMulti: return runHostGlMulti(attach);
    case GpuProbeMode::HostGlPerMonitor: return runHostGlPerMonitor(attach);
    case GpuProbeMode::Overlay: return runOverlayProbe(attach);
    }
    return 1;
}
