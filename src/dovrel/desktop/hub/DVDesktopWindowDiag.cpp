// The hub's layout diagnostics: the topology snapshot around monitor changes
// and the comparison of the hub's items with the shell's own desktop view.
// Both only write lines; they change nothing.
#include "dovrel/desktop/hub/DVDesktopWindow.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/hub/ShellDesktopViewState.h"
#include "dovrel/items/grid/DeskItemManager.h"

#include <QDateTime>
#include <QFile>

#include <cstdlib>

namespace {

// The box positions file is a few kilobytes; a larger one is cut from the log.
constexpr qint64 kPositionsMaxBytes = 1024 * 1024;

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Both sides of the match go through this key, so names that differ just in case or in outer
// spaces count as the same item. A blank name gives an empty key, which the callers leave out of
// the match.
QString itemsDiagKey(const QString &name)
{
    return name.trimmed().toLower();
}

// Matches the hub's item positions against the shell's and writes the match
// summary, the one-sided keys and the items off the common offset.
void matchDiagLines(const QStringList &oursKeys, const QHash<QString, QPoint> &ours, const QStringList &sysKeys,
                    const QHash<QString, QPoint> &sys, QStringList &lines)
{
    // Both key lists are walked in the order their items were read, so the one-sided lines keep
    // that order; the hashes serve for lookup.
    QStringList onlySys;
    QStringList onlyOurs;
    QHash<QString, QPoint> deltas;
    QHash<QString, int> offsetCounts;
    QHash<QString, QPoint> offsetPoints;
    for (const QString &key : sysKeys) {
        if (!ours.contains(key)) {
            onlySys << key;
            continue;
        }
        // The hub's position minus the shell's. The two may place an item by different corners, so
        // a shift shared by the items is normal and just the deviation from it matters.
        const QPoint d = ours.value(key) - sys.value(key);
        deltas.insert(key, d);
        // The delta's text is the key for counting equal shifts; offsetPoints keeps the point
        // behind each text, so the winner need not be parsed back.
        const QString t = QStringLiteral("%1,%2").arg(d.x()).arg(d.y());
        offsetCounts[t] += 1;
        offsetPoints.insert(t, d);
    }
    for (const QString &key : oursKeys) {
        if (!sys.contains(key)) {
            onlyOurs << key;
        }
    }
    // Stays 0,0 when no key matched; deltas is empty then too, so nothing is listed as moved.
    QPoint offset;
    int best = 0;
    for (auto it = offsetCounts.cbegin(); it != offsetCounts.cend(); ++it) {
        // The most frequent delta becomes the common offset. With 10,10 three times and 85,10
        // once, 10,10 wins and the odd item is listed with dx=75 dy=0. On a tie the first one met
        // stays, and QHash promises no order, so either may win.
        if (it.value() > best) {
            best = it.value();
            offset = offsetPoints.value(it.key());
        }
    }
    QStringList moved;
    for (auto it = deltas.cbegin(); it != deltas.cend(); ++it) {
        const QPoint e = it.value() - offset;
        // Up to two pixels in total, both axes added, pass as rounding: a rest of 1,1 is left out,
        // a rest of 2,1 is listed.
        if (std::abs(e.x()) + std::abs(e.y()) > 2) {
            moved << QStringLiteral("  %1 dx=%2 dy=%3").arg(it.key()).arg(e.x()).arg(e.y());
        }
    }
    // The totals come before the lists. Since the callers pass each key once, matched plus
    // only-sys equals the number of shell keys, and matched plus only-ours the number of hub keys.
    lines << QStringLiteral("match: matched=%1 offset=%2,%3 moved=%4 only-sys=%5 only-ours=%6")
                 .arg(deltas.size())
                 .arg(offset.x())
                 .arg(offset.y())
                 .arg(moved.size())
                 .arg(onlySys.size())
                 .arg(onlyOurs.size());
    // Tells the log's reader that only-sys entries are mostly items already sorted into boxes,
    // whose icons are not in the desktop list; they are no sign of a loss by themselves.
    lines << QString::fromUtf8("  (only-sys 一般是已经整理进盒子的项：盒子里的图标不进桌面列表)");
    for (const QString &key : qAsConst(onlySys)) {
        lines << QStringLiteral("  +only-sys '%1'").arg(key);
    }
    for (const QString &key : qAsConst(onlyOurs)) {
        lines << QStringLiteral("  +only-ours '%1'").arg(key);
    }
    lines << moved;
}

} // namespace

void DVDesktopWindow::DumpTopologyDiag(const QString &reason)
{
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    const QPoint origin = ScreenList::instance().virtualOrigin();
    QStringList lines;
    lines << QStringLiteral("== %1 %2 ==").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")), reason);
    lines << QStringLiteral("origin=%1,%2 desktop=%3x%4 screens=%5")
                 .arg(origin.x())
                 .arg(origin.y())
                 .arg(width())
                 .arg(height())
                 .arg(screens.size());
    for (const ScreenInfo &s : screens) {
        // Shifts the monitor into the coordinates of the child widgets below, so both can be
        // compared directly. With an origin of -1920,0 a monitor at -1920,0 is written as 0,0.
        const QRect r = s.monitorRect.translated(-origin);
        lines << QStringLiteral("  screen %1 geo2=%2,%3 %4x%5 primary=%6")
                     .arg(s.deviceId)
                     .arg(r.left())
                     .arg(r.top())
                     .arg(r.width())
                     .arg(r.height())
                     .arg(flag(s.primary));
    }
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Children that are no widgets have no geometry, and a child with a window of its own
        // reports its position in screen coordinates, which would not fit the others.
        if (!w || w->isWindow()) {
            continue;
        }
        QString box;
        DeskBoxDiag info;
        // Without a box manager, or for a widget it does not describe, box stays empty and the
        // line ends after vis. The text brings its own leading space for that reason.
        if (boxManager_ && boxManager_->describeBox(w, info)) {
            box = QStringLiteral(" box_id=%1 folder=%2").arg(info.id, flag(info.folded));
        }
        const QRect g = w->geometry();
        lines << QStringLiteral("  widget %1 '%2' geo=%3,%4 %5x%6 vis=%7%8")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle().left(24))
                     .arg(g.left())
                     .arg(g.top())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(flag(w->isVisible()), box);
    }
    // Without a box manager the path is empty, and both position lines are left out.
    const QString positions = boxManager_ ? boxManager_->positionFile() : QString();
    if (!positions.isEmpty()) {
        lines << QStringLiteral("  box-pos-slot=%1").arg(positions);
        QByteArray data;
        // If the read fails, the slot line above still stands, so the log shows which file was
        // meant.
        if (readWholeFile(positions, data, kPositionsMaxBytes)) {
            lines << QStringLiteral("  box-pos-data=%1").arg(QString::fromUtf8(data).trimmed());
        }
    }
    for (const QString &line : qAsConst(lines)) {
        diagLog(DiagCategory::Topology, line);
    }
}

// Collects the name and screen position of the items on both sides, has matchDiagLines compare
// them, then lists the visible boxes, where an only-sys name can be looked up. The lines are
// gathered first and written together at the end.
void DVDesktopWindow::DumpDesktopItemsDiag(const QString &reason)
{
    const QPoint origin = ScreenList::instance().virtualOrigin();
    QStringList lines;
    lines << QStringLiteral("== %1 %2 ==")
                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), reason);
    lines << QStringLiteral("virtual-origin=%1,%2 desktop=%3x%4 screens=%5 dpr=%6")
                 .arg(origin.x())
                 .arg(origin.y())
                 .arg(width())
                 .arg(height())
                 .arg(ScreenList::instance().screens().size())
                 .arg(devicePixelRatioF(), 0, 'f', 2);

    QHash<QString, QPoint> ours;
    QStringList oursKeys;
    // A manager without grids counts as not ready. The hub's side then stays empty and the match
    // below still runs, reporting each shell key as only-sys.
    if (itemManager_ && !itemManager_->grids.isEmpty()) {
        const DeskItemManager &m = *itemManager_;
        lines << QStringLiteral("ours: view=%1 auto-arrange=%2 sort=%3 hide-icon=%4")
                     .arg(m.ViewIconSize())
                     .arg(flag(m.autoArrange))
                     .arg(m.sortType)
                     .arg(flag(m.iconsHidden));
        int i = 0;
        m.ForEachItem([&](DeskGridItem *item) {
            const QRect cell = item->cellRect;
            // Cells are in hub coordinates, the shell's items are compared in screen coordinates.
            // With an origin of -1920,0 a cell at 1930,10 lies at 10,10 on the screen.
            const QPoint screen = cell.topLeft() + origin;
            // An item that holds no cell is written with an empty grid field.
            const QString grid = item->cell ? QStringLiteral("%1,%2#%3")
                                                  .arg(item->cell->row)
                                                  .arg(item->cell->column)
                                                  .arg(item->cell->orderId)
                                            : QString();
            lines << QStringLiteral("  ours[%1] '%2' app=%3,%4 %5x%6 screen=%7,%8 icon=%9x%10 grid=%11 path=%12")
                         .arg(i++)
                         .arg(item->name)
                         .arg(cell.left())
                         .arg(cell.top())
                         .arg(cell.width())
                         .arg(cell.height())
                         .arg(screen.x())
                         .arg(screen.y())
                         .arg(item->iconRect.width())
                         .arg(item->iconRect.height())
                         .arg(grid, item->path);
            const QString key = itemsDiagKey(item->name);
            // The first item of a name takes part in the match; later ones with the same key still
            // get their line and are counted, so count may exceed the number of keys.
            if (!key.isEmpty() && !ours.contains(key)) {
                ours.insert(key, screen);
                oursKeys << key;
            }
        });
        lines << QStringLiteral("ours: count=%1").arg(i);
    } else {
        lines << QStringLiteral("ours: <desk manager not ready>");
    }

    QHash<QString, QPoint> sys;
    QStringList sysKeys;
    ShellDesktopViewState view;
    // On failure the shell's side stays empty, so the match lists each of the hub's keys as
    // only-ours.
    if (!readShellDesktopViewState(view)) {
        lines << QStringLiteral("sys: <unavailable: Explorer desktop view not found>");
    } else {
        // A sort order that could not be read is written as 0/1, property 0 and ascending.
        lines << QStringLiteral("sys: hwnd=%1 rect=%2,%3 %4x%5 dpi=%6 view-mode=%7(FVM_ICON=1 small=2 list=3 details=4 "
                                "tiles=5 content=6) icon-size=%8 auto-arrange=%9 snap=%10 sort=%11/%12")
                     .arg(quint64(view.window))
                     .arg(view.rect.left())
                     .arg(view.rect.top())
                     .arg(view.rect.width())
                     .arg(view.rect.height())
                     .arg(view.dpi)
                     .arg(view.viewMode)
                     .arg(view.iconSize)
                     .arg(flag(view.autoArrange))
                     .arg(flag(view.snapToGrid))
                     .arg(view.sortRead ? view.sortProperty : 0)
                     .arg(flag(view.sortRead ? view.ascending : true));
        int i = 0;
        for (const ShellDesktopViewState::Item &item : view.items) {
            lines << QStringLiteral("  sys[%1] '%2' view=%3,%4 screen=%5,%6 parse=%7")
                         .arg(i++)
                         .arg(item.name)
                         .arg(item.viewPos.x())
                         .arg(item.viewPos.y())
                         .arg(item.screenPos.x())
                         .arg(item.screenPos.y())
                         .arg(item.parseName);
            const QString key = itemsDiagKey(item.name);
            // The same rule as for the hub's items: blank names are left out and the first of
            // equal names is the one compared.
            if (!key.isEmpty() && !sys.contains(key)) {
                sys.insert(key, item.screenPos);
                sysKeys << key;
            }
        }
        // Takes the count the view reported, not the loop's counter, so it can be held against the
        // number of sys lines above.
        lines << QStringLiteral("sys: count=%1").arg(view.itemCount);
    }
    matchDiagLines(oursKeys, ours, sysKeys, sys, lines);

    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        DeskBoxDiag box;
        // Hidden boxes are skipped here, while the topology dump lists them with vis=0. The
        // manager is tested before describeBox, which fills box for the lines below.
        if (!w || !boxManager_ || !w->isVisible() || !boxManager_->describeBox(w, box)) {
            continue;
        }
        lines << QStringLiteral("box '%1' geo=%2,%3 %4x%5 folder=%6 tabs=%7")
                     .arg(box.id)
                     .arg(w->x())
                     .arg(w->y())
                     .arg(w->width())
                     .arg(w->height())
                     .arg(flag(box.folded))
                     .arg(box.tabs);
        // One line for each list in the box, with its size and its entries, so an only-sys name
        // from the match can be searched for here.
        for (const auto &list : box.lists) {
            lines << QStringLiteral("  box-tab[%1] count=%2 %3")
                         .arg(list.first)
                         .arg(list.second.size())
                         .arg(list.second.join(QStringLiteral(" | ")));
        }
    }
    for (const QString &line : qAsConst(lines)) {
        diagLog(DiagCategory::DesktopItems, line);
    }
}
