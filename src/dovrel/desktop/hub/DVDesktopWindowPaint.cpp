// The hub's paint pass and its reaction to screen changes.
#include "dovrel/desktop/hub/DVDesktopWindow.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/startup/DeferredStartup.h"
#include "dovrel/core/ui/PaintedOutline.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/HubFeatures.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace {

// Tries made in a row while a screen still reports no device id. SettleFirstPlaces and
// FitWindowsAfterScreenChange read it through screenRetryCount() and keep polling while it is
// above zero, so it has to return to 0 once a snapshot is accepted.
int g_screenRetryCount = 0;
// Ten tries at 1500 ms make up the 15 seconds named in the final warning.
int g_screenRetryDelayMs = 1500;

const QColor kAccent(48, 152, 250);

} // namespace

const PaintedOutline &DVDesktopWindow::rubberBandLook()
{
    // Built on the first call and then shared. Painting and invalidating must use the same look,
    // because the pen width decides how far the repaint region reaches.
    static const PaintedOutline look(QPen(kAccent, 1, Qt::SolidLine), QBrush(QColor(38, 120, 196, 127)));
    return look;
}

const PaintedOutline &DVDesktopWindow::ghostBoxLook()
{
    static const PaintedOutline look(QPen(kAccent, 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin),
                                     QBrush(QColor(48, 152, 250, 40)));
    return look;
}

const PaintedOutline &DVDesktopWindow::dropCellLook()
{
    static const PaintedOutline look(QPen(QColor(48, 152, 250, 200), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin),
                                     QBrush(QColor(48, 152, 250, 32)), 3);
    return look;
}

// Changes one overlay rectangle in place and repaints only the area it leaves, the area it enters
// and alsoChanged. A non-empty alsoChanged forces the repaint even when the overlay itself stays
// put.
void DVDesktopWindow::setOverlay(QRect &overlay, const QRect &to, const PaintedOutline &look, const QRect &alsoChanged)
{
    if (overlay == to && alsoChanged.isEmpty()) {
        return;
    }
    // The old bounds are taken before the assignment; afterwards they would be lost and the
    // previous outline would stay on screen.
    QRegion dirty(look.bounds(overlay));
    overlay = to;
    dirty += look.bounds(overlay);
    dirty += alsoChanged;
    update(dirty);
}

void DVDesktopWindow::endRubberBand()
{
    if (!rubberBand.isNull()) {
        setOverlay(rubberBand, QRect(), rubberBandLook());
    }
}

void DVDesktopWindow::setScreenRetryDelayForTest(int ms)
{
    g_screenRetryDelayMs = ms;
    // Starting from zero gives each test the full ten tries.
    g_screenRetryCount = 0;
}

int DVDesktopWindow::screenRetryCount()
{
    return g_screenRetryCount;
}

void DVDesktopWindow::paintEvent(QPaintEvent *e)
{
    const bool timing = isPaintDiagEnabled();
    QElapsedTimer timer;
    if (timing) {
        timer.start();
    }
    {
        // The inner block ends the painter before the timer is read, so the measured time includes
        // finishing the paint.
        QPainter painter(this);
        const QRect dirty = e ? e->region().boundingRect() : QRect();
        const QRegion dirtyRegion = e ? e->region() : QRegion();
        itemManager_->Paint(&painter, false, dirtyRegion);
        itemManager_->Paint(&painter, true, dirtyRegion);
        // Order decides what lies on top: the hovered item covers both item passes, and the three
        // overlays cover the hovered item.
        paintHoveredOnTop(painter, dirty);
        rubberBandLook().paint(painter, rubberBand);
        ghostBoxLook().paint(painter, ghostBoxRect);
        dropCellLook().paint(painter, dropCellRect);
    }
    if (timing) {
        recordPaintTime("desktop.paint", timer.nsecsElapsed());
    }
    // Only the first paint covering the whole window after the icons settle is recorded; a partial
    // repaint would not show that every item is drawn.
    if (!paintedTraced_ && iconsSettled_ && itemManager_ && (!e || e->region().contains(rect()))) {
        // What a user waits for at start: every item painted with its icon.
        paintedTraced_ = true;
        tracePhase("desk.painted", QStringLiteral("items=%1").arg(itemManager_->items.size()).toUtf8().constData());
        noteStartupDesktopPainted();
    }
}

void DVDesktopWindow::paintHoveredOnTop(QPainter &painter, const QRect &dirty)
{
    DeskGridItem *hovered = itemManager_->hoverItem;
    if (!hovered || !hovered->IsHovered() || hovered->IsSelected()) {
        return;
    }
    QRect area = hovered->cellRect;
    if (hovered->fullLabelRect.isValid()) {
        area = area.united(hovered->fullLabelRect);
    }
    // A paint without an event has an invalid dirty rectangle and is never skipped here.
    if (dirty.isValid() && !hovered->PaintedBounds().intersects(dirty)) {
        return;
    }
    if (expandSelectedLabel()) {
        const QList<DeskGridItem *> selected = itemManager_->GetSelectedItems();
        if (selected.size() == 1 && selected.front()->fullHitRect.isValid() &&
            selected.front()->fullHitRect.intersects(area)) {
            return; // the one selected item's full label stays on top
        }
    }
    painter.save();
    hovered->Paint(&painter, true, true);
    painter.restore();
}

void DVDesktopWindow::HoldFittingForScreenChange()
{
    // No window is placed until what they want on the new screens is in
    // (FitWindowsAfterScreenChange).
    if (!screenFitHold_) {
        // A further change during the wait keeps the hold and the polling already under way; only
        // the clock restarts, which moves the 30-second limit back.
        screenFitHold_ = std::make_unique<platform::FitHold>();
        QTimer::singleShot(0, this, &DVDesktopWindow::FitWindowsAfterScreenChange);
    }
    screenFitWaited_ = false;
    screenFitClock_.start();
}

void DVDesktopWindow::onScreensChanged()
{
    const QPoint origin = ScreenList::instance().virtualOrigin();
    if (!originKnown_) {
        // The first call only records the origin, so the delta below is zero and no window moves.
        lastVirtualOrigin_ = origin;
        originKnown_ = true;
    } else {
        // A change after the start: the places the windows' own stores gave
        // them belong to the screens before; every window is fitted to the
        // new screens once their layout is in.
        for (QObject *child : children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && !w->isWindow()) {
                // RestoreWidgetsLayout skips windows that have a place of their own; clearing the
                // mark lets the new screens' stored places apply.
                setHubChildOwnPlace(w, false);
            }
        }
        HoldFittingForScreenChange();
    }
    if (origin != lastVirtualOrigin_) {
        const QPoint delta = origin - lastVirtualOrigin_;
        // Stored before the moves, so a retry of this method finds no difference and does not
        // shift the windows twice.
        lastVirtualOrigin_ = origin;
        for (QObject *child : children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && !w->isWindow()) {
                // If the origin goes from x=0 to x=-1920, delta is -1920 and a child at x=100
                // moves to x=2020, offsetting the shift of the coordinate origin.
                w->move(w->pos() - delta); // what it wants is global: it stays
            }
        }
    }
    const std::vector<ScreenInfo> snapshot = ScreenList::instance().screens();
    const double primaryScale = ScreenList::instance().primaryScale();
    QVector<QRect> &areas = snapScreenAreas();
    areas.clear();
    for (const ScreenInfo &s : ScreenList::instance().screens()) {
        areas.append(s.relWorkRect);
    }
    boxManager_->updateScale();
    features_->applyScreenChange(primaryScale);
    ensureRegisteredWindowsOnScreen();

    int unnamed = 0;
    for (const ScreenInfo &s : snapshot) {
        if (s.deviceId.isEmpty()) {
            ++unnamed;
        }
    }
    // Scale, snapping areas and window positions are already updated; only the switch to another
    // layout slot waits for the names.
    if (unnamed > 0) {
        if (g_screenRetryCount < 10) {
            ++g_screenRetryCount;
            qWarning("onScreensChanged: 屏幕快照里有 %d 块屏没有 deviceName，先不切换布局槽位(第 %d 次，1.5 秒后重试)",
                     unnamed, g_screenRetryCount);
            QTimer::singleShot(g_screenRetryDelayMs, this, &DVDesktopWindow::onScreensChanged);
            return;
        }
        qWarning("onScreensChanged: 15 秒内一直读到没有名字的屏，按这份快照继续");
    }
    g_screenRetryCount = 0;

    const QString slotKey = screenSlotKey(snapshot, dataConfig()->GetDeskIconSize());
    CollectBoxKeys();
    auto *task = new ViewEnvUpdateTask;
    task->layoutPath = deskLayoutFilePath(slotKey);
    task->slotKey = slotKey;
    task->screens = snapshot;
    if (itemManager_ && !itemManager_->items.isEmpty()) {
        task->postResult = true;
        // Counted before posting, so the settling and fitting polls wait for this reload.
        ++gridReloadsPending_;
        worker_.PostTask(task);
    } else {
        task->postResult = false;
        // With no items yet, the task runs right here, and the unique_ptr frees it because no
        // queue takes it over.
        std::unique_ptr<ViewEnvUpdateTask> owned(task);
        HandleTask(nullptr, owned.get());
        update();
    }
}
