// The hub's desk layout: when it is saved and when a save is skipped, the
// freeze around monitor changes, and the view commands that rebuild or
// rearrange the grid (refresh, icon size, sort, auto-arrange, reset).
#include "dovrel/desktop/hub/DVDesktopWindow.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/layout/LayoutDocuments.h"

#include <QDateTime>
#include <QTimer>

#include <cmath>

namespace {

int itemCount(const DeskItemManager &manager)
{
    int count = 0;
    manager.ForEachItem([&count](DeskGridItem *) { ++count; });
    return count;
}

// The primary screen's work area (virtual-desktop coordinates) and the margin
// the reset keeps at its scale; a null rectangle without a primary screen.
QRect resetArea(int *margin)
{
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    for (const ScreenInfo &s : screens) {
        if (s.primary) {
            *margin = qMax(1, int(std::floor(12.0 * ScreenList::instance().primaryScale() + 0.5)));
            return s.relWorkRect;
        }
    }
    return QRect();
}

} // namespace

void DVDesktopWindow::SaveDesktopLayout(bool async, bool force)
{
    if (layoutFrozen_ && async) {
        return;
    }
    if (!async) {
        // Synchronous saves are rare (freeze snapshot, shutdown, session end).
        diagLog(DiagCategory::App, QStringLiteral("[layout] desk save async=0 force=%1").arg(force ? 1 : 0));
    }
    const QString layoutKey = screenLayoutKey(ScreenList::instance().screens());
    if (!itemManager_ || (!itemManager_->layoutKey.isEmpty() && itemManager_->layoutKey != layoutKey)) {
        return; // the grid was built for other monitors
    }
    JSDeskNode doc;
    if (!itemManager_->dump(&doc)) {
        return;
    }
    const QString slotKey = itemManager_->LayoutFileKey();
    const bool failed = layoutWriteFailed_.exchange(false);
    std::string data;
    std::string text = doc.ToJson(&data);
    if (!force && !failed && slotKey == lastLayoutSlotKey_ && data == lastLayoutText_) {
        return;
    }
    auto *task = new SaveDataTask;
    task->text = std::move(text);
    task->path = deskLayoutFilePath(slotKey);
    if (async) {
        worker_.PostTask(task);
    } else {
        std::unique_ptr<SaveDataTask> owned(task);
        HandleTask(nullptr, owned.get());
    }
    lastLayoutSlotKey_ = slotKey;
    lastLayoutText_ = std::move(data);
}

void DVDesktopWindow::FreezeLayoutSaving()
{
    if (layoutFrozen_) {
        return;
    }
    layoutFrozen_ = true;
    if (originKnown_) {
        // The screens change: no window is placed until what they want on
        // the new screens is in.
        HoldFittingForScreenChange();
    }
    DumpTopologyDiag(QStringLiteral("topo-begin"));
    SaveDesktopLayout(false, false);
    if (boxManager_) {
        boxManager_->setPositionsFrozen(true);
    }
    QTimer::singleShot(3000, Qt::CoarseTimer, this, &DVDesktopWindow::UnfreezeLayoutSaving);
    tracePhase("desk.topo.begin", "snapshot layout, freeze position saving");
}

void DVDesktopWindow::UnfreezeLayoutSaving()
{
    if (!layoutFrozen_) {
        return;
    }
    layoutFrozen_ = false;
    if (boxManager_) {
        boxManager_->setPositionsFrozen(false);
    }
    tracePhase("desk.topo.end", "unfreeze position saving");
    // A save due while frozen was dropped: the grid is written now.
    restartSaveTimer();
    DumpTopologyDiag(QStringLiteral("topo-end"));
}

void DVDesktopWindow::OnRefreshDesktop()
{
    if (!itemManager_ || itemManager_->grids.isEmpty()) {
        diagLog(DiagCategory::Refresh, QStringLiteral("[refresh] ignored reason=manager-null"));
        return;
    }
    const int count = itemCount(*itemManager_);
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    diagLog(DiagCategory::Refresh, QStringLiteral("[refresh] begin icons=%1 hidden=%2 view=%3")
                                       .arg(count)
                                       .arg(itemManager_->iconsHidden ? 1 : 0)
                                       .arg(itemManager_->ViewIconSize()));
    SaveDesktopLayout(true, false);
    if (!(dblClickHideIcons_ && itemManager_->iconsHidden)) {
        // The icons blink off until the worker's pause is over.
        itemManager_->iconsHidden = true;
        update();
        worker_.PostTask(new DeskRefreshTask);
    }
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    const QString slotKey = screenSlotKey(screens, dataConfig()->GetDeskIconSize());
    CollectBoxKeys();
    auto *reload = new ViewEnvUpdateTask;
    reload->postResult = true;
    reload->layoutPath = deskLayoutFilePath(slotKey);
    reload->slotKey = slotKey;
    reload->screens = screens;
    ++gridReloadsPending_;
    worker_.PostTask(reload);
    const QStringList boxPaths = boxManager_ ? boxManager_->collectItemPaths() : QStringList();
    DVIconCache::instance().PostRefreshAll(boxPaths);
    diagLog(DiagCategory::Refresh, QStringLiteral("[refresh] dispatched icons=%1 box-paths=%2 ms=%3 cache=%4")
                                       .arg(count)
                                       .arg(boxPaths.size())
                                       .arg(QDateTime::currentMSecsSinceEpoch() - t0)
                                       .arg(slotKey));
}

void DVDesktopWindow::OnIconSize(int size)
{
    if (!itemManager_ || !itemManager_->SetIconSize(size)) {
        return;
    }
    if (boxManager_) {
        boxManager_->requestBoxPositions(screenSlotKey(ScreenList::instance().screens(), size));
    }
    SaveDesktopLayout(true, false);
    update();
}

void DVDesktopWindow::OnSortBy(int type)
{
    if (!itemManager_) {
        return;
    }
    // Choosing the current order again reverses it.
    itemManager_->ascending = type != itemManager_->sortType ? true : !itemManager_->ascending;
    itemManager_->sortType = type;
    itemManager_->Arrange();
    update();
}

void DVDesktopWindow::OnAutoArrange(bool on)
{
    if (!itemManager_ || on == itemManager_->autoArrange) {
        return;
    }
    dataConfig()->SetDeskAutoArrange(on);
    itemManager_->sortType = 0;
    itemManager_->ascending = true;
    itemManager_->autoArrange = on;
    if (on) {
        itemManager_->Compact();
        update();
    }
}

void DVDesktopWindow::resetLayout()
{
    int margin = 1;
    const QRect area = resetArea(&margin);
    if (area.left() > area.right() || area.top() > area.bottom()) {
        return; // no primary screen, or an empty work area
    }
    const int maxWidth = area.width() - 2 * margin;
    const int maxHeight = area.height() - 2 * margin;
    int x = area.left() + margin;
    int y = area.top() + margin;
    int rowHeight = 0;
    int moved = 0;
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // A box's shadow follows its box on its own.
        if (!w || w->isWindow() || !w->isVisibleTo(this) || (boxManager_ && boxManager_->isBoxShadow(w))) {
            continue;
        }
        if (w->width() > maxWidth || w->height() > maxHeight) {
            w->resize(qMin(w->width(), maxWidth), qMin(w->height(), maxHeight));
        }
        if (x > area.left() + margin && x + w->width() > area.right() + 1 - margin) {
            x = area.left() + margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }
        if (y + w->height() > area.bottom() + 1 - margin) {
            x = area.left() + margin;
            y = area.top() + margin;
            rowHeight = 0;
        }
        if (w->pos() != QPoint(x, y)) {
            w->move(x, y);
            ++moved;
        }
        // The place the reset gave it is what it wants from now on (at its
        // unfolded size, no larger than the screen).
        const QRect wanted = wantedRect(w);
        wantRect(w, QRect(QPoint(x, y), wanted.size().boundedTo(QSize(maxWidth, maxHeight))),
                 platform::wantedPlace(w).scale, false);
        if (!resetPlaced_.contains(w)) {
            resetPlaced_.append(w);
        }
        x += w->width() + margin;
        rowHeight = qMax(rowHeight, w->height());
    }
    if (boxManager_) {
        boxManager_->saveBoxContent(true, false);
        boxManager_->saveBoxPositions(true, false);
    }
    SaveDesktopLayout(true, false);
    SaveWidgetsLayout(true); // before the first restore this waits for it
    const QByteArray detail = QStringLiteral("primary=%1,%2 %3x%4 moved=%5")
                                  .arg(area.left())
                                  .arg(area.top())
                                  .arg(area.width())
                                  .arg(area.height())
                                  .arg(moved)
                                  .toUtf8();
    tracePhase("desk.resetLayout", detail.constData());
    update();
}

QVector<QRect> DVDesktopWindow::ItemRects() const
{
    QVector<QRect> taken;
    if (itemManager_ && !itemManager_->iconsHidden) {
        for (const DeskGridItem *item : itemManager_->items) {
            if (item && item->cell && !item->cellRect.isEmpty()) {
                taken.append(item->cellRect);
            }
        }
    }
    return taken;
}

QVector<QRect> DVDesktopWindow::TakenRects(const QWidget *except) const
{
    return ItemRects() + WindowRects(except);
}

QList<QWidget *> DVDesktopWindow::PlacedWindows(const QWidget *except) const
{
    QList<QWidget *> windows;
    const qint64 half = qint64(width()) * height() / 2;
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Windows of their own (notes on top) and layers that fill the
        // desktop are not places on it.
        if (child == except || !child->isVisible() || child->isWindow() || isSettlingPlacement(child)) {
            continue;
        }
        // A box's shadow goes with its box, which counts for it (and takes
        // no room while it is being placed).
        if (boxManager_ && boxManager_->isBoxShadow(child)) {
            continue;
        }
        const QRect r = child->geometry();
        if (r.isEmpty() || qint64(r.width()) * r.height() > half) {
            continue;
        }
        windows.append(child);
    }
    return windows;
}

QVector<QRect> DVDesktopWindow::WindowRects(const QWidget *except) const
{
    QVector<QRect> taken;
    for (const QWidget *window : PlacedWindows(except)) {
        taken.append(window->geometry());
    }
    return taken;
}

QVector<QRect> DVDesktopWindow::NeverCoverRects(const QWidget *except) const
{
    QVector<QRect> never = ItemRects();
    for (const QWidget *window : PlacedWindows(except)) {
        never += neverCoverPartsOf(window);
    }
    return never;
}

QVector<QRect> DVDesktopWindow::KeepClearRects(const QWidget *except) const
{
    QVector<QRect> keep = ItemRects();
    for (const QWidget *window : PlacedWindows(except)) {
        keep += keepClearPartsOf(window);
    }
    return keep;
}
