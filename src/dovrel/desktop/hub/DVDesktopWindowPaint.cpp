// The hub's paint pass and its reaction to screen changes.
#include "dovrel/desktop/hub/DVDesktopWindow.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/startup/DeferredStartup.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/HubFeatures.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/grid/DeskPaintState.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace {

int g_screenRetryCount = 0;
int g_screenRetryDelayMs = 1500;

const QColor kAccent(48, 152, 250);

const QPen &rubberBandPen()
{
    static const QPen pen(kAccent, 1, Qt::SolidLine);
    return pen;
}

const QBrush &rubberBandBrush()
{
    static const QBrush brush(QColor(38, 120, 196, 127), Qt::SolidPattern);
    return brush;
}

} // namespace

void DVDesktopWindow::setScreenRetryDelayForTest(int ms)
{
    g_screenRetryDelayMs = ms;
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
        QPainter painter(this);
        const QRect dirty = e ? e->region().boundingRect() : QRect();
        itemManager_->Paint(&painter, false, dirty);
        itemManager_->Paint(&painter, true, dirty);
        paintHoveredOnTop(painter, dirty);
        if (!rubberBand.isNull()) {
            painter.setPen(rubberBandPen());
            painter.setBrush(rubberBandBrush());
            painter.drawRect(rubberBand);
        }
        if (!ghostBoxRect.isNull()) {
            QPen pen(kAccent, 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
            painter.setPen(pen);
            painter.setBrush(QColor(48, 152, 250, 40));
            painter.drawRect(ghostBoxRect);
        }
        if (!dropCellRect.isNull()) {
            QPen pen(QColor(48, 152, 250, 200), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
            painter.setPen(pen);
            painter.setBrush(QColor(48, 152, 250, 32));
            painter.drawRoundedRect(QRectF(dropCellRect.left(), dropCellRect.top(), dropCellRect.width(),
                                           dropCellRect.height()),
                                    3, 3, Qt::AbsoluteSize);
        }
    }
    if (timing) {
        recordPaintTime("desktop.paint", timer.nsecsElapsed());
    }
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
    if (dirty.isValid() && !area.intersects(dirty)) {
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

void DVDesktopWindow::onScreensChanged()
{
    const QPoint origin = ScreenList::instance().virtualOrigin();
    if (!originKnown_) {
        lastVirtualOrigin_ = origin;
        originKnown_ = true;
    } else {
        // A change after the start: the places the windows' own stores gave
        // them belong to the screens before; every window is fitted to the
        // new screens once their layout is in.
        for (QObject *child : children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && !w->isWindow()) {
                setHubChildOwnPlace(w, false);
            }
        }
        screenFitPending_ = true;
        screenFitWaited_ = false;
        screenFitClock_.start();
        QTimer::singleShot(0, this, &DVDesktopWindow::FitWindowsAfterScreenChange);
    }
    if (origin != lastVirtualOrigin_) {
        const QPoint delta = origin - lastVirtualOrigin_;
        lastVirtualOrigin_ = origin;
        for (QObject *child : children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && !w->isWindow()) {
                w->move(w->pos() - delta);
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
        ++gridReloadsPending_;
        worker_.PostTask(task);
    } else {
        task->postResult = false;
        std::unique_ptr<ViewEnvUpdateTask> owned(task);
        HandleTask(nullptr, owned.get());
        update();
    }
}
