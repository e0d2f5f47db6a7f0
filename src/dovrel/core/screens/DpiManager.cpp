/*
 * Keeps registered windows scaled and placed to suit the monitors they are on. Monitor and screen
 * signals lead to scheduleEnsureWindowsOnScreen, which starts a hold-off and asks for a cascade; a
 * repeating timer runs the same pass, ensureRegisteredWindowsOnScreen, over the windows in order
 * of registration. The shared state lives in dpiState() and is filled by installDpiManager, which
 * must run before registerDpiWindow has any effect. uninstallDpiManager resets that state, while
 * the hooks and the clock stay as set.
 */
#include "dovrel/core/screens/DpiManager.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManagerState.h"
#include "dovrel/core/screens/MonitorLookup.h"
#include "dovrel/core/screens/ScreenList.h"
#include "platform/Clock.h"
#include "platform/gui/monitors/MonitorSource.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

constexpr int kTickMs = 800;
// Ten ticks of 800 ms: the screen list is read again every 8 seconds even if no signal came.
constexpr int kTicksPerRefresh = 10;
constexpr qint64 kHoldOffMs = 1500;
constexpr int kScheduledPassDelayMs = 50;

qint64 realNow()
{
    return platform::monotonicMs();
}

DpiClock &clockFn()
{
    static DpiClock clock = &realNow;
    return clock;
}

// Negative means the environment has not been read yet, 0 that it gives no usable override, and a
// positive value is the override itself.
double &cachedScaleOverride()
{
    static double value = -1.0;
    return value;
}

DpiDiagHooks &hooks()
{
    static DpiDiagHooks h;
    return h;
}

void onTick()
{
    DpiManagerState &st = dpiState();
    if (++st.ticks >= kTicksPerRefresh) {
        st.ticks = 0;
        // Refreshed before the pass, so that the pass works with the new list.
        ScreenList::instance().refresh();
    }
    ensureRegisteredWindowsOnScreen();
}

// Runs from the destroyed signal, when the widget part of the object is already gone: the pointer
// may serve only as a key here. Both containers must lose it together, since the pass walks one
// and looks up the other.
void removeWindow(QWidget *widget)
{
    DpiManagerState &st = dpiState();
    st.windows.remove(widget);
    st.order.removeAll(widget);
}

} // namespace

DpiManagerState &dpiState()
{
    static DpiManagerState state;
    return state;
}

void dpiLog(const QString &text)
{
    if (dpiState().diag) {
        diagLog(DiagCategory::Dpi, text);
    }
}

void setDpiDiagHooks(const DpiDiagHooks &h)
{
    hooks() = h;
}

const DpiDiagHooks &dpiDiagHooks()
{
    return hooks();
}

void setDpiClock(DpiClock clock)
{
    // A null clock brings back the real one, so clockFn() can be called without a check.
    clockFn() = clock ? clock : &realNow;
}

qint64 dpiNowMs()
{
    return clockFn()();
}

void installDpiManager()
{
    DpiManagerState &st = dpiState();
    // Without an application object nothing is marked as installed, so a later call can still
    // succeed; a repeated call after success changes nothing.
    if (st.installed || !qApp) {
        return;
    }
    // Has to be read before the first dpiLog call, which would otherwise drop the header line
    // below.
    st.diag = qEnvironmentVariableIsSet("DOVREL_DPI_DIAG");
    const bool highDpiOff = QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling)
                            || !QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling);
    dpiLog(QStringLiteral("=== dpi_events diag === qt=%1 disableHighDpi=%2")
               .arg(QString::fromLatin1(qVersion()))
               .arg(highDpiOff ? 1 : 0));
    st.installed = true;

    // Display, work-area and DPI changes all reach us through the monitor source.
    st.connections.append(QObject::connect(platform::MonitorSource::instance(),
                                           &platform::MonitorSource::monitorsChanged, qApp, [] {
                                               dpiLog(QStringLiteral("EVENT MONITORS_CHANGED"));
                                               scheduleEnsureWindowsOnScreen();
                                           }));
    auto *gui = static_cast<QGuiApplication *>(QCoreApplication::instance());
    st.connections.append(QObject::connect(gui, &QGuiApplication::screenAdded, qApp,
                                           [] { scheduleEnsureWindowsOnScreen(); }));
    st.connections.append(QObject::connect(gui, &QGuiApplication::screenRemoved, qApp,
                                           [] { scheduleEnsureWindowsOnScreen(); }));
    st.connections.append(QObject::connect(gui, &QGuiApplication::primaryScreenChanged, qApp,
                                           [] { scheduleEnsureWindowsOnScreen(); }));

    QObject *filter = makeStandardDialogFilter(qApp);
    qApp->installEventFilter(filter);
    st.dialogFilter = filter;

    // The timeout connection is not stored with the others, as it ends when uninstallDpiManager
    // deletes the timer.
    auto *timer = new QTimer(qApp);
    timer->setInterval(kTickMs);
    QObject::connect(timer, &QTimer::timeout, qApp, &onTick);
    timer->start();
    st.timer = timer;

    if (st.diag) {
        // Looked up only once, so setDpiDiagHooks must come before the install for the hot keys to
        // start.
        if (hooks().startTestHotkeys) {
            hooks().startTestHotkeys();
        } else {
            dpiLog(QStringLiteral("HOTKEYS not installed"));
        }
    }
}

void uninstallDpiManager()
{
    DpiManagerState &st = dpiState();
    for (const QMetaObject::Connection &c : st.connections) {
        QObject::disconnect(c);
    }
    if (st.dialogFilter) {
        if (qApp) {
            qApp->removeEventFilter(st.dialogFilter);
        }
        delete st.dialogFilter.data();
    }
    delete st.timer.data();
    // Forgets all windows and their callbacks and clears the installed flag, so a single-shot pass
    // still waiting returns at once. Windows that are destroyed later just find nothing to remove.
    st = DpiManagerState();
    cachedScaleOverride() = -1.0;
}

bool dpiManagerInstalled()
{
    return dpiState().installed;
}

bool dpiDiagEnabled()
{
    return dpiState().diag;
}

void registerDpiWindow(QWidget *widget, DpiScaleCallback onScaleChanged)
{
    DpiManagerState &st = dpiState();
    // A second registration is ignored and the first callback stays; this also avoids connecting
    // to destroyed twice.
    if (!widget || !st.installed || st.windows.contains(widget)) {
        return;
    }
    st.windows.insert(widget, std::move(onScaleChanged));
    st.order.append(widget);
    QObject::connect(widget, &QObject::destroyed, qApp, [widget] { removeWindow(widget); });
    const double scale = widgetScale(widget);
    setDpiProperties(widget, scale);
    dpiLog(QStringLiteral("REGISTER %1 geo=%2 scale=%3")
               .arg(QString::fromLatin1(widget->metaObject()->className()), formatRectDiag(widget->geometry()))
               .arg(scale, 0, 'f', 2));
}

QList<QWidget *> dpiWindowList()
{
    return dpiState().windows.keys();
}

double widgetScale(QWidget *widget)
{
    if (!widget) {
        return 1.0;
    }
    if (!widget->isWindow()) {
        return ScreenList::instance().scaleForRect(widget->geometry());
    }
    const double dpi = windowMonitorDpi(widget, true);
    return dpi > 0 ? dpiToScale(dpi) : 1.0;
}

void setDpiProperties(QWidget *widget, double scale)
{
    if (!widget) {
        return;
    }
    // The stored size is the size at scale 1: 1000 pixels at 1.25 give 800. A scale that is not
    // positive divides by 1 but is stored unchanged.
    const double divisor = scale > 0 ? scale : 1.0;
    widget->setProperty("dvdpi_scale", scale);
    widget->setProperty("dvdpi_logw", qRound(widget->width() / divisor));
    widget->setProperty("dvdpi_logh", qRound(widget->height() / divisor));
}

void scaleWidgetTree(QWidget *widget, double scale)
{
    // The negated test also turns away NaN. At scale 1 the metrics would stay as they are, so the
    // walk is spared.
    if (!widget || !(scale > 0) || qFuzzyCompare(scale, 1.0)) {
        return;
    }
    const auto scaleOne = [scale](QWidget *w) {
        if (hooks().scaleLayoutMetrics) {
            hooks().scaleLayoutMetrics(scale, w);
        }
    };
    scaleOne(widget);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        scaleOne(child);
    }
}

double diagScaleOverride()
{
    double &cached = cachedScaleOverride();
    if (cached < 0) {
        bool ok = false;
        const double value = qEnvironmentVariable("DOVREL_DIAG_SCALE").trimmed().toDouble(&ok);
        // "1.5" gives 1.5, while "abc", "-2" and "inf" give 0. The 0 is cached too, so a later
        // change of the variable has no effect until uninstallDpiManager resets the cache.
        cached = ok && std::isfinite(value) && value > 0 ? value : 0.0;
    }
    return cached;
}

void scheduleEnsureWindowsOnScreen()
{
    DpiManagerState &st = dpiState();
    st.pendingCascade = true;
    // Every change moves the deadline on: with changes at 0 and 1000 ms, passes do nothing before
    // 2500 ms, so the windows are not moved while the screens are still changing.
    st.holdOffDeadline = dpiNowMs() + kHoldOffMs;
    ScreenList::instance().refresh();
    if (qApp) {
        QTimer::singleShot(kScheduledPassDelayMs, qApp, &ensureRegisteredWindowsOnScreen);
    }
}

void ensureRegisteredWindowsOnScreen()
{
    DpiManagerState &st = dpiState();
    // Returning here leaves pendingCascade set, so the cascade is not lost: the first later tick
    // that finds no button pressed and the hold-off over carries it out.
    if (!st.installed || QGuiApplication::mouseButtons() != Qt::NoButton || dpiNowMs() < st.holdOffDeadline) {
        return;
    }
    const bool cascade = st.pendingCascade;
    // Cleared before the loop, so a screen change that arrives during the pass can ask for another
    // cascade.
    st.pendingCascade = false;
    // Guarded copies, because handling one window may destroy or unregister others and change
    // st.order during the walk.
    QVector<QPointer<QWidget>> widgets;
    for (QWidget *w : st.order) {
        widgets.append(w);
    }
    int index = 0;
    for (const QPointer<QWidget> &w : widgets) {
        if (!w || !st.windows.contains(w.data())) {
            continue;
        }
        applyDpiChange(w.data());
        // Checked again, as applying the change may have destroyed the window itself.
        if (w) {
            ensureWindowOnScreen(w.data(), cascade, index);
        }
        // Windows skipped above take no number: if the second of three is gone, the others get 0
        // and 1 and the cascade has no gap.
        ++index;
    }
}

QString formatRectDiag(const QRect &r)
{
    // QRect's right and bottom are the last pixels inside, so 100x50 at the origin reads
    // "(0,0)-(99,49) 100x50".
    return QStringLiteral("(%1,%2)-(%3,%4) %5x%6")
        .arg(r.left())
        .arg(r.top())
        .arg(r.right())
        .arg(r.bottom())
        .arg(r.width())
        .arg(r.height());
}

void runDialogTestLater(int delayMs, QDialog *dialog, std::shared_ptr<DpiTestDialog> record)
{
    if (!dialog) {
        return;
    }
    // With the dialog as context, the call is dropped if the dialog is destroyed first. The hook
    // is looked up when the timer fires, so one set during the delay still counts.
    QTimer::singleShot(delayMs, dialog, [record] {
        if (hooks().dumpTestDialog) {
            hooks().dumpTestDialog(record);
        } else {
            dpiLog(QStringLiteral("TEST %1 (dump not installed)").arg(record ? record->name : QString()));
        }
    });
}
