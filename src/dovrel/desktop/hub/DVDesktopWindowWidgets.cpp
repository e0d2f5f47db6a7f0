// The widget layout document: where the hub's floating widget windows (to-do,
// weather, news, notes…) stand, per screen slot, beside the box positions.
// A child widget that names itself (a note by its id) is recorded by its class
// name and that id, any other by its ordinal among the unnamed children of
// its class, so every entry comes back to the window it was written for. A
// window whose own store gave it its place keeps that place. GUI thread only;
// the file is small and read/written in place.
#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/startup/DeferredStartup.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/desktop/hub/WidgetsLayoutDoc.h"
#include "dovrel/items/grid/DeskItemManager.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QTimer>
#include <QVector>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A widget layout document is a few hundred bytes; anything far larger is not one.
constexpr qint64 kWidgetsDocMaxBytes = 4 * 1024 * 1024;

// Why the document at `path` could not be written, in the program's words:
// the error the write left behind, else what stands in its place.
QString widgetsSaveFailureReason(const QString &path, int error)
{
    if (error == 0) {
        const QFileInfo info(path);
        if (info.isDir()) {
            error = EISDIR;
        } else if (!QFileInfo(info.absolutePath()).isDir()) {
            error = ENOENT;
        } else if (!QFileInfo(info.absolutePath()).isWritable()) {
            error = EACCES;
        } else {
            return DVDesktopWindow::tr("原因不明");
        }
    }
    return fileErrorReason(platform::fromErrno(error));
}

} // namespace

bool DVDesktopWindow::isBoxOrShadow(const QWidget *w) const
{
    return boxManager_ && (boxManager_->isBoxWindow(w) || boxManager_->isBoxShadow(w));
}

QList<QWidget *> DVDesktopWindow::ChildWindows(bool withBoxes) const
{
    QList<QWidget *> windows;
    for (QObject *object : children()) {
        auto *w = qobject_cast<QWidget *>(object);
        if (!w || w->isWindow() || (boxManager_ && boxManager_->isBoxShadow(w))) {
            continue;
        }
        if (withBoxes || !(boxManager_ && boxManager_->isBoxWindow(w))) {
            windows.append(w);
        }
    }
    return windows;
}

std::vector<std::pair<QString, std::string>> DVDesktopWindow::ListTodoLists()
{
    std::vector<std::pair<QString, std::string>> out;
    if (!todoManager_) {
        return out;
    }
    for (const auto &list : todoManager_->ListNames()) {
        out.emplace_back(list.second.isEmpty() ? tr("待办") : list.second, list.first);
    }
    return out;
}

QString DVDesktopWindow::WidgetsLayoutPath() const
{
    if (!boxManager_) {
        return {};
    }
    const QFileInfo info(boxManager_->positionFile());
    if (!info.exists() && info.fileName().isEmpty()) {
        return {};
    }
    return info.absolutePath() + QLatin1Char('/') +
           info.fileName().replace(QStringLiteral("box-pos"), QStringLiteral("widgets"));
}

void DVDesktopWindow::SaveWidgetsLayout(bool force)
{
    if (layoutFrozen_ || !widgetsLayoutReady_) {
        return;
    }
    if (boxManager_) {
        // Until the boxes have asked for the positions of the screens now
        // attached, the windows on screen belong to the previous layout.
        const QString boxesKey = boxManager_->layoutKey();
        if (!boxesKey.isEmpty() && boxesKey != screenLayoutKey(ScreenList::instance().screens())) {
            return;
        }
    }
    const QString path = WidgetsLayoutPath();
    if (path.isEmpty()) {
        return;
    }

    QJsonArray widgets;
    QSet<QString> keys;
    QHash<QString, int> ordinals;
    QHash<QString, int> namedOrdinals;
    for (QObject *object : hubChildrenInJoinOrder(this)) {
        auto *w = qobject_cast<QWidget *>(object);
        if (!w || w->isWindow() || !w->isVisible() || isBoxOrShadow(w)) {
            continue;
        }
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        const QString id = hubChildId(w);
        if (standsAtProvisionalPlacement(w)) {
            // Not settled yet: the items may still come in under it. Its
            // ordinal is counted all the same, so the others keep their keys.
            if (id.isEmpty()) {
                ++ordinals[cls];
            } else {
                ++namedOrdinals[cls];
            }
            continue;
        }
        // Named windows keep out of the ordinals, so that a note opened or
        // closed does not shift the entries of the unnamed ones.
        const int idx = id.isEmpty() ? ordinals[cls]++ : namedOrdinals[cls]++;
        // What the window wants (its unfolded size, where it wants to be),
        // not what a small screen shows of it.
        const QRect geo = wantedRect(w);
        QJsonObject entry;
        entry.insert(QStringLiteral("cls"), cls);
        entry.insert(QStringLiteral("geo"), placeText(geo));
        if (!id.isEmpty()) {
            entry.insert(QStringLiteral("id"), id);
        }
        entry.insert(QStringLiteral("idx"), idx);
        if (platform::windowPlacedByUser(w)) {
            entry.insert(QStringLiteral("user"), true);
        }
        widgets.append(entry);
        keys.insert(widgetEntryKey(cls, idx, id));
    }
    // A forced save (at quit) keeps the places of windows hidden or closed
    // right now, after the ones on screen.
    if (force && !lastWidgetsLayoutText_.isEmpty()) {
        const QJsonArray previous = QJsonDocument::fromJson(lastWidgetsLayoutText_.toUtf8())
                                        .object()
                                        .value(QStringLiteral("widgets"))
                                        .toArray();
        for (const QJsonValue &value : previous) {
            const QJsonObject old = value.toObject();
            if (!keys.contains(storedEntryKey(old))) {
                widgets.append(old);
            }
        }
    }
    QJsonObject doc;
    doc.insert(QStringLiteral("schema"), 1);
    doc.insert(QStringLiteral("widgets"), widgets);
    const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Compact);
    const QString text = QString::fromUtf8(bytes);
    if (!force && text == lastWidgetsLayoutText_) {
        return;
    }
    // Replaced as a whole: a crash halfway leaves the previous document.
    errno = 0;
    if (!atomicWriteFile(path.toStdString(), bytes.constData(), std::size_t(bytes.size()))) {
        // The timer tries again every two seconds; the reason is told once,
        // and again only when it changes.
        const QString reason = widgetsSaveFailureReason(path, errno);
        if (reason != widgetsSaveFailure_) {
            widgetsSaveFailure_ = reason;
            qWarning().noquote() << "SaveWidgetsLayout: 写入失败" << path << reason;
        }
        return;
    }
    widgetsSaveFailure_.clear();
    lastWidgetsLayoutText_ = text;
}

void DVDesktopWindow::RestoreWidgetsLayout()
{
    widgetsLayoutReady_ = true;
    if (!firstPlacesSettled_) {
        // The windows without a stored place take their first one once this
        // restore is done, whichever way it ends.
        QTimer::singleShot(0, this, &DVDesktopWindow::SettleFirstPlaces);
    }
    // A reset of this run wins over the places stored before it, once.
    const QList<QPointer<QWidget>> reset = resetPlaced_;
    resetPlaced_.clear();
    const QString path = WidgetsLayoutPath();
    if (path.isEmpty()) {
        return;
    }
    QByteArray bytes;
    const bool read = readWholeFile(path, bytes, kWidgetsDocMaxBytes);
    const WidgetsLayoutDoc doc = read ? readWidgetsLayoutDoc(bytes) : WidgetsLayoutDoc();
    if (!doc.valid) {
        // Too large or damaged: kept aside before the next save replaces it
        // (a missing or empty document is left alone).
        archiveCorruptDataFile(QFile::encodeName(path).toStdString());
        if (!reset.isEmpty()) {
            SaveWidgetsLayout(true);
        }
        return;
    }
    lastWidgetsLayoutText_ = doc.compactText;
    if (!doc.hasEntries) {
        return;
    }
    const QHash<QString, QRect> &stored = doc.places;

    QStringList placed;
    QHash<QString, int> ordinals;
    for (QObject *object : hubChildrenInJoinOrder(this)) {
        auto *w = qobject_cast<QWidget *>(object);
        if (!w || w->isWindow() || isBoxOrShadow(w)) {
            continue;
        }
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        const QString id = hubChildId(w);
        const QString key = id.isEmpty() ? widgetEntryKey(cls, ordinals[cls]++) : widgetEntryKey(cls, 0, id);
        const auto found = stored.constFind(key);
        if (found == stored.constEnd() || found->width() < 1 || found->height() < 1) {
            continue;
        }
        if (hasRememberedPlace(key)) {
            // What it wants was kept later than this document was written
            // (the place the user last gave it, on whatever screen): that holds.
            placed << QStringLiteral("%1=kept").arg(key);
            continue;
        }
        if (hubChildHasOwnPlace(w)) {
            // Its own store (the user database, the settings file) placed it,
            // perhaps by hand since this document was written: that place holds.
            placed << QStringLiteral("%1=own").arg(key);
            continue;
        }
        // A stored place or the user's reset is the window's own place.
        forgetProvisionalPlacement(w);
        if (reset.contains(w)) {
            placed << QStringLiteral("%1=reset").arg(key);
            continue; // the user's reset of this run wins over the stored place
        }
        QRect rect = *found;
        if (const auto *todo = dynamic_cast<const ITodoWindowGeometry *>(w)) {
            // A stored rectangle below four fifths of the window's full size
            // both ways (a folded header saved by an older run) is not applied.
            const QRect full = platform::takesPartInFitting(w) ? wantedRect(w)
                               : todo->fullSizeRect().isValid() ? todo->fullSizeRect()
                                                                : w->geometry();
            if (full.isValid() && rect.width() * 5 < full.width() * 4 && rect.height() * 5 < full.height() * 4) {
                rect = full;
            }
        }
        wantRect(w, rect, platform::wantedPlace(w).scale, doc.userPlaced.contains(key));
        placed << QStringLiteral("%1=%2,%3 %4x%5").arg(key).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }
    diagLog(DiagCategory::Config,
            QStringLiteral("RestoreWidgetsLayout %1 | %2").arg(QFileInfo(path).fileName(), placed.join(QStringLiteral(" ; "))));
    if (!reset.isEmpty()) {
        // Store the reset places now, keeping the entries of windows not shown.
        SaveWidgetsLayout(true);
    }
    // The next save writes the document from the windows as they now stand.
    lastWidgetsLayoutText_.clear();
}

void DVDesktopWindow::DesktopOwnItemsMade()
{
    folderMonitor_.rescanFolders();
}

void DVDesktopWindow::SettleFirstPlaces()
{
    if (firstPlacesSettled_) {
        return;
    }
    // The boxes' saved places come from the box worker and are then pushed
    // apart (150 ms later), the start makes the program's launcher on the
    // desktop a few seconds in, and the items of the screens attached come
    // from the worker (at once, or after a screen without a name is read
    // again); the windows go beside them only once every one of them stands:
    // the grid of the screens now attached is in, no grid is being built, and
    // every folder change seen (the launcher's) has been given to the items.
    // A desktop that never gets there settles after a minute all the same.
    if (!settleClock_.isValid()) {
        settleClock_.start();
    }
    const bool itemsComing = !gridLoaded_ || gridReloadsPending_ > 0 || fileBatchesPending_ > 0 ||
                             screenRetryCount() > 0;
    if (((boxManager_ && !boxManager_->positionsLoaded()) || desktopShortcutSyncPending() || itemsComing) &&
        !settleClock_.hasExpired(60000)) {
        settleWaited_ = true;
        QTimer::singleShot(250, this, &DVDesktopWindow::SettleFirstPlaces);
        return;
    }
    if (settleWaited_) {
        settleWaited_ = false;
        QTimer::singleShot(300, this, &DVDesktopWindow::SettleFirstPlaces);
        return;
    }
    firstPlacesSettled_ = true;
    const QList<QWidget *> windows = ChildWindows(false);
    QVector<QPair<QWidget *, QPoint>> before;
    for (QWidget *w : qAsConst(windows)) {
        if (hasProvisionalPlacement(w)) {
            before.append(qMakePair(w, w->pos()));
        }
    }
    // The opening places taken before everything stood are taken again
    // beside what came since; then every window stands where the fitting
    // puts it from what it wants, and the items under a box move off it.
    settleFirstPlacements(windows);
    PlaceDefaultBoxesClearOfItems();
    // What each window wants now stands for good, whatever screens come.
    keepOpeningPlaces();
    startFitHold_.reset();
    platform::refitWindows();
    MoveItemsOffBoxesNow();
    QStringList moved;
    for (const auto &entry : qAsConst(before)) {
        const QRect now = entry.first->geometry();
        moved << QStringLiteral("%1=%2,%3 %4x%5%6")
                     .arg(QString::fromLatin1(entry.first->metaObject()->className()))
                     .arg(now.x())
                     .arg(now.y())
                     .arg(now.width())
                     .arg(now.height())
                     .arg(now.topLeft() == entry.second ? QStringLiteral(" (kept)") : QString());
    }
    const QByteArray detail = moved.join(QStringLiteral(" ; ")).toUtf8();
    diagLog(DiagCategory::Config, QStringLiteral("SettleFirstPlaces | %1").arg(QString::fromUtf8(detail)));
    tracePhase("desk.firstPlaces", detail.constData());
    noteStartupFirstPlaces();
}

void DVDesktopWindow::PlaceDefaultBoxesClearOfItems()
{
    if (!boxManager_ || !itemManager_) {
        return;
    }
    const auto coversItems = [this](const QRect &rect) {
        const QVector<QRect> items = ItemRects();
        return std::any_of(items.begin(), items.end(), [&](const QRect &item) { return rect.intersects(item); });
    };
    for (QWidget *box : ChildWindows(true)) {
        if (!boxManager_->isBoxWindow(box) || box->isHidden() || !standsAtDefaultPlace(box)) {
            continue;
        }
        forgetDefaultPlace(box);
        const QRect made = box->geometry();
        // Clear of it, every item has a cell: where it stands, it stays.
        if (!coversItems(made) && itemManager_->WaitingCount() == 0) {
            continue;
        }
        const QRect area = workAreaFor(made);
        QRect place = clearPlaceOnDesktop(this, made, area, box);
        if (hidesKeptParts(this, place, box)) {
            place = smallerClearPlace(this, made, area, box);
        }
        if (place.isValid() && area.contains(place) && !hidesKeptParts(this, place, box)) {
            box->setGeometry(place);
            MoveItemsOffBoxesNow(); // the items that waited for a cell take the ones it left
        }
        // Where it opens: what it wants from now on.
        const auto want = [box] { wantRect(box, box->geometry(), platform::wantedPlace(box).scale, false); };
        if (coversItems(box->geometry()) || itemManager_->WaitingCount() > 0) {
            // As large as leaves a cell to every item, where it lies over
            // the fewest of them; those go to the nearest free cells.
            const QVector<QRect> items = ItemRects();
            for (int tenths = 10; tenths >= 3; --tenths) {
                const QSize size = QSize(made.width() * tenths / 10, made.height() * tenths / 10)
                                       .expandedTo(box->minimumSize())
                                       .boundedTo(area.size());
                const QRect wanted(made.topLeft(), size);
                box->setGeometry(leastHidingPlacement(fitRectInArea(wanted, area), area, items, items, 8, items));
                MoveItemsOffBoxesNow();
                want();
                if (!coversItems(box->geometry()) && itemManager_->WaitingCount() == 0) {
                    break;
                }
            }
        }
        want();
        const QRect now = box->geometry();
        diagLog(DiagCategory::Config, QStringLiteral("PlaceDefaultBoxesClearOfItems %1,%2 %3x%4 -> %5,%6 %7x%8")
                                          .arg(made.x()).arg(made.y()).arg(made.width()).arg(made.height())
                                          .arg(now.x()).arg(now.y()).arg(now.width()).arg(now.height()));
    }
}

void DVDesktopWindow::FitWindowsAfterScreenChange()
{
    if (!screenFitHold_) {
        return;
    }
    // The grid of the new screens, its widget layout and the boxes' places
    // for it come in over the next moments; a change that never settles is
    // fitted after half a minute all the same.
    const bool placesComing = gridReloadsPending_ > 0 || screenRetryCount() > 0 || !widgetsLayoutReady_ ||
                              layoutFrozen_ || (boxManager_ && !boxManager_->positionsLoaded());
    if (placesComing && !screenFitClock_.hasExpired(30000)) {
        screenFitWaited_ = true;
        QTimer::singleShot(250, this, &DVDesktopWindow::FitWindowsAfterScreenChange);
        return;
    }
    if (screenFitWaited_) {
        screenFitWaited_ = false;
        QTimer::singleShot(300, this, &DVDesktopWindow::FitWindowsAfterScreenChange);
        return;
    }
    const QList<QWidget *> windows = ChildWindows(true);
    QVector<QPair<QPointer<QWidget>, QRect>> before;
    for (QWidget *w : windows) {
        before.append(qMakePair(QPointer<QWidget>(w), w->geometry()));
    }
    // Every window stands where the fitting puts it on these screens from
    // what it wants; only then are the items looked at against the boxes
    // (a box that stood over a cell on the way moves nothing).
    screenFitHold_.reset();
    platform::refitWindows();
    MoveItemsOffBoxesNow();
    QStringList moved;
    for (const auto &entry : qAsConst(before)) {
        if (!entry.first) {
            continue;
        }
        const QRect now = entry.first->geometry();
        if (now != entry.second) {
            moved << QStringLiteral("%1=%2,%3 %4x%5")
                         .arg(QString::fromLatin1(entry.first->metaObject()->className()))
                         .arg(now.x())
                         .arg(now.y())
                         .arg(now.width())
                         .arg(now.height());
        }
    }
    diagLog(DiagCategory::Config, QStringLiteral("FitWindowsAfterScreenChange | %1").arg(moved.join(QStringLiteral(" ; "))));
}
