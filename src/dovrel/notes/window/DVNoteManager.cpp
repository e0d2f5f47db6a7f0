/*
 * Holds each note either as an open window or as a record in the closed list, and moves it between
 * the two on closing and reopening, writing its row when the store is open. Loading splits the
 * stored rows into these two groups; after that the windows send signals that mostly carry a note
 * id, which is looked up among the open windows. A failed store leaves the notes working in
 * memory, with writing switched off by `storeOpen`. Picture files are swept by collecting the
 * references of all known notes, so a sweep may run only when every stored note has been read.
 */
#include "dovrel/notes/window/DVNoteManager.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "dovrel/notes/DesktopLayerDialogs.h"
#include "dovrel/notes/NoteImages.h"
#include "dovrel/notes/NoteLegacyJson.h"
#include "dovrel/notes/NoteStore.h"
#include "dovrel/notes/window/DVNoteWindow.h"
#include "platform/gui/NestedLoop.h"

#include <QDebug>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace {

constexpr int kPeriodicSaveMs = 300000;
constexpr int kNoteWidth = 340;
constexpr int kNoteHeight = 240;

// Built on first use and kept until the process ends, so the static showSaveError can share it
// without a manager object.
QSet<QString> &shownSaveErrors()
{
    static QSet<QString> shown;
    return shown;
}

std::int64_t nowSeconds()
{
    std::int64_t now = 0;
    currentTimeText(&now, nullptr);
    return now;
}

} // namespace

std::unique_ptr<INoteManager> makeDVNoteManager(QWidget *hub)
{
    return std::make_unique<DVNoteManager>(hub);
}

// The notes are loaded before the periodic timer exists, so no timed save can run while the lists
// are being filled.
DVNoteManager::DVNoteManager(QWidget *parentWidget_, QObject *parent)
    : QObject(parent)
    , parentWidget(parentWidget_)
{
    loadNotes();
    saveTimer = new QTimer(this);
    connect(saveTimer, &QTimer::timeout, this, &DVNoteManager::onTimerSave);
    saveTimer->start(kPeriodicSaveMs);
}

// saveAll has to run before closeNoteStore, since it writes through the connection that is given
// back there.
DVNoteManager::~DVNoteManager()
{
    saveTimer->stop();
    saveAll();
    closeNoteStore();
    // The pictures pasted a moment ago are on disk before the program ends.
    waitForNoteImageWrites();
}

void DVNoteManager::loadNotes()
{
    QString error;
    if (!ensureNoteTable(&error)) {
        // From here on new and closed notes live in memory only: saveNote and saveAll return false
        // at once, and closing or reopening skips the write.
        storeOpen = false;
        diagLog(DiagCategory::App, QStringLiteral("[notes] store failed to open: ") + error);
        if (!userDatabaseProblemTold()) { // else the user heard why already
            showWarningBox(nullptr, tr("便签数据无法打开：%1\n\n本次新建/修改的便签在退出后不会保留，请检查 data 目录权限。").arg(error));
        }
        return;
    }
    storeOpen = true;
    // The same string serves several steps, so it is emptied before each one; otherwise an earlier
    // text could be shown for a later failure. An import that fails without a text is passed over
    // silently.
    error.clear();
    if (!importLegacyNoteJson(nullptr, &error) && !error.isEmpty()) {
        showWarningBox(nullptr, tr("旧便签数据未能导入：%1").arg(error));
    }
    std::vector<NoteRecord> loaded;
    error.clear();
    // On a failed read `notesLoaded` stays false while the store stays open: new notes can still
    // be saved, but deleting one leaves the picture files alone.
    if (!loadAllNotes(loaded, &error)) {
        showWarningBox(nullptr, tr("便签数据读取失败：%1").arg(error));
        return;
    }
    ensureNoteImagesDir();
    notesLoaded = true;

    int created = 0;
    for (const NoteRecord &stored : loaded) {
        // Closed notes get no window; the full record, content included, waits in memory until it
        // is reopened.
        if (stored.is_closed) {
            closedNotesList.push_back(stored);
            continue;
        }
        // Stored for a screen that is gone, it opens on one there is (the
        // ones away cascade); what it wants stays its stored place.
        auto *window = new DVNoteWindow(parentWidget, stored);
        const QRect shown = ScreenList::instance().ensureRectVisible(stored.rect, created);
        // `shown` is in layer coordinates, while an on-top window is placed in global ones, so
        // such a window is not moved with it.
        if (shown != stored.rect && !window->isTopmostMode()) {
            window->move(shown.topLeft());
        }
        ++created;
        attachNote(window);
    }

    QSet<QString> refs;
    // Goes over all loaded records, the closed ones too, since their pictures are needed again
    // when they are reopened.
    for (const NoteRecord &r : loaded) {
        refs.unite(collectNoteImageRefs(r.content));
    }
    const int cleaned = cleanOrphanNoteImages(refs);
    if (cleaned > 0) {
        qDebug() << "note images cleaned:" << cleaned;
    }
}

// Places new notes on a diagonal of eight steps from the corner of the primary work area. At scale
// 1.5 with 3 notes open, d is 60 and k is 42 * 3 = 126, so the offset is (186, 186); with 8 open
// the diagonal starts again at 60.
QPoint DVNoteManager::defaultNotePosition() const
{
    ScreenInfo primary;
    for (const ScreenInfo &s : ScreenList::instance().screens()) {
        if (s.primary) {
            primary = s;
            break;
        }
    }
    const double s = primary.scale;
    const int k = qRound(28 * s) * (int(windows.size()) % 8);
    const int d = qRound(40 * s);
    return primary.relWorkRect.topLeft() + QPoint(d + k, d + k);
}

DVNoteWindow *DVNoteManager::newNote(const QPoint &point)
{
    NoteRecord record;
    // A UUID is plain ASCII, so it stays the same through the std::string, QByteArray and Latin-1
    // conversions made with ids here.
    record.note_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    record.color_index = 0;
    record.create_time = nowSeconds();
    // QPoint::isNull is true for exactly (0, 0). Both corners given to QRect belong to it: -170 to
    // +169 is 340 wide and -16 to +223 is 240 high, so the point lies in the middle across and 16
    // below the top edge.
    if (!point.isNull()) {
        record.rect = QRect(QPoint(point.x() - 170, point.y() - 16), QPoint(point.x() + 169, point.y() + 223));
    } else {
        const QPoint p = defaultNotePosition();
        record.rect = QRect(p, QSize(kNoteWidth, kNoteHeight));
        // Clear of the desktop's items, boxes and other notes where there is room.
        for (const ScreenInfo &s : ScreenList::instance().screens()) {
            if (s.primary) {
                record.rect = placeClearOfDesktop(record.rect, s.relWorkRect, nullptr);
                break;
            }
        }
    }
    auto *window = new DVNoteWindow(parentWidget, record);
    attachNote(window);
    // Saved at once, so the note has a row before anything is typed. If that fails, the window
    // stays open all the same.
    saveNote(window);
    return window;
}

void DVNoteManager::newNote()
{
    newNote(QPoint());
}

// The last step of every path that creates a window here: loading, new, reopened and rebuilt
// notes. Call it once for each window, because a second call would list the window twice and
// double its connections.
void DVNoteManager::attachNote(DVNoteWindow *window)
{
    if (!window) {
        return;
    }
    windows.push_back(window);
    // The user database holds every note's place: the hub's widget layout
    // knows the note by its id and leaves that place alone.
    setHubChildId(window, QString::fromLatin1(window->noteId()));
    setHubChildOwnPlace(window, true);
    connect(window, &DVNoteWindow::sigRequestSave, this, &DVNoteManager::onNoteRequestSave);
    connect(window, &DVNoteWindow::sigNoteHidden, this, &DVNoteManager::onNoteHidden);
    connect(window, &DVNoteWindow::sigNoteDestroyed, this, &DVNoteManager::onNoteDestroyed);
    connect(window, &DVNoteWindow::sigNoteActivated, this, [this](const QByteArray &id) {
        if (DVNoteWindow *w = findWindow(id)) {
            w->raise();
        }
    });
    connect(window, &DVNoteWindow::sigNewNoteRequested, this, [this, window] {
        // The geometry of a note on top is global; new notes take layer coordinates.
        QRect g = window->geometry();
        if (window->isTopmostMode()) {
            g.translate(-ScreenList::instance().virtualOrigin());
        }
        // A centre of (400, 300) gives the point (448, 348), so the new note spans (278, 332) to
        // (617, 571) and overlaps the asking one with an offset.
        newNote(g.center() + QPoint(48, 48));
    });
    connect(window, &DVNoteWindow::sigShowClosedNotes, this, &DVNoteManager::showClosedNotesMenu);
    QPointer<DVNoteManager> self(this);
    QPointer<DVNoteWindow> watched(window);
    // The callback may be run after the manager or the window is gone, so it holds guarded
    // pointers and checks both. A rebuilt window gets its own registration through attachNote.
    registerDpiWindow(window, [self, watched](double) {
        if (self && watched) {
            self->rebuildNoteWindow(watched);
        }
    });
}

std::vector<NoteRecord> DVNoteManager::closedNotes() const
{
    std::vector<NoteRecord> out;
    out.reserve(closedNotesList.size());
    for (const NoteRecord &r : closedNotesList) {
        NoteRecord copy;
        copy.note_id = r.note_id;
        copy.title = r.title;
        copy.create_time = r.create_time;
        copy.update_time = r.update_time;
        out.push_back(copy);
    }
    return out;
}

QVector<ClosedNoteEntry> DVNoteManager::closedNoteEntries() const
{
    QVector<ClosedNoteEntry> out;
    for (const NoteRecord &r : closedNotes()) {
        out.push_back({QByteArray::fromStdString(r.note_id), r.title});
    }
    return out;
}

QMenu *DVNoteManager::closedNotesMenu()
{
    auto *menu = new QMenu;
    fillClosedNotesMenu(menu, this);
    if (menu->isEmpty()) {
        // The text is looked up in the DVDesktopWindow translation context, not in this class's
        // own, so its translation belongs there.
        menu->addAction(QCoreApplication::translate("DVDesktopWindow", "没有已关闭的便签"))->setEnabled(false);
    }
    return menu;
}

void DVNoteManager::showClosedNotesMenu(const QPoint &globalPos)
{
    if (!parentWidget) {
        return;
    }
    // Its entries reopen a note by its id once the menu has closed.
    const auto menu = platform::LoopWindow<QMenu>::adopt(closedNotesMenu());
    platform::runMenu(menu.get(), globalPos, this);
}

// Replaces the window instead of rescaling it, because the window takes its scale and sizes while
// it is constructed. Text, lock, fold and on-top state travel in the record.
void DVNoteManager::rebuildNoteWindow(DVNoteWindow *window)
{
    // The pointer is only compared until it is found in the list, so a null or already dropped
    // window ends here without being used.
    const auto it = std::find(windows.begin(), windows.end(), window);
    if (!window || it == windows.end()) {
        return;
    }
    NoteRecord record;
    window->fillRecord(&record);
    const bool visible = window->isVisible();
    // The record has to be taken before this call, and the old window leaves the list before the
    // new one enters, so the id matches one window at a time.
    dropWindow(window);
    // The same note in the same place (what it wants is kept by its id).
    auto *rebuilt = new DVNoteWindow(parentWidget, record);
    attachNote(rebuilt);
    // The constructor shows the window itself, so a note that was hidden has to be hidden again.
    if (visible) {
        rebuilt->show();
        rebuilt->raise();
    } else {
        rebuilt->hide();
    }
}

// `error` must not be null, as the check for an empty id writes to it directly.
bool DVNoteManager::storeRecord(const NoteRecord &record, QString *error)
{
    if (record.note_id.empty()) {
        *error = tr("便签 id 为空");
        return false;
    }
    return ensureNoteTable(error) && upsertNote(record, error);
}

// For closing and reopening, where a failed write is reported but does not stop the note from
// changing state.
void DVNoteManager::writeRecord(const NoteRecord &record)
{
    QString error;
    if (!storeRecord(record, &error)) {
        showSaveError(error);
    }
}

// Takes the window out of the list first, so no later save asks it for a record; callers that need
// its content must fetch it before. Deletion waits for the event loop, because the call can come
// from a signal that this window is still sending.
void DVNoteManager::dropWindow(DVNoteWindow *window)
{
    const auto it = std::find(windows.begin(), windows.end(), window);
    if (it != windows.end()) {
        windows.erase(it);
    }
    // Until it is deleted, nothing typed or clicked reaches the note: what
    // it took would be saved nowhere.
    window->hide();
    window->setEnabled(false);
    window->deleteLater();
}

void DVNoteManager::closeNote(DVNoteWindow *window)
{
    if (!window) {
        return;
    }
    NoteRecord record;
    window->fillRecord(&record);
    record.is_closed = true;
    if (storeOpen) {
        writeRecord(record);
    }
    // Keeps one entry for each id: a known one is overwritten where it stands, a new one goes to
    // the front.
    const auto known = std::find_if(closedNotesList.begin(), closedNotesList.end(),
                                    [&](const NoteRecord &r) { return r.note_id == record.note_id; });
    if (known != closedNotesList.end()) {
        *known = record;
    } else {
        closedNotesList.insert(closedNotesList.begin(), record);
    }
    dropWindow(window);
}

// Returns false for an id that is not in the closed list, such as one that has been reopened
// already.
bool DVNoteManager::reopenNote(const QByteArray &noteId)
{
    const std::string id = noteId.toStdString();
    const auto it = std::find_if(closedNotesList.begin(), closedNotesList.end(),
                                 [&](const NoteRecord &r) { return r.note_id == id; });
    if (it == closedNotesList.end()) {
        return false;
    }
    // Works on a copy, which stays valid after the list entry is erased below.
    NoteRecord record = *it;
    record.is_closed = false;
    // A note closed without a usable size has no place to return to, so it opens like a new one.
    if (record.rect.width() < 1 || record.rect.height() < 1) {
        record.rect = QRect(defaultNotePosition(), QSize(kNoteWidth, kNoteHeight));
    } else {
        record.rect = ScreenList::instance().ensureRectVisible(record.rect, int(windows.size()));
    }
    // Back at its old place where that is free, else the nearest place clear
    // of the items and the windows that came there since.
    const QRect area = workAreaFor(record.rect);
    if (!area.isEmpty()) {
        record.rect = placeClearOfDesktop(record.rect, area, nullptr);
    }
    if (storeOpen) {
        writeRecord(record);
    }
    closedNotesList.erase(it);
    auto *window = new DVNoteWindow(parentWidget, record);
    attachNote(window);
    window->raise();
    return true;
}

// Removes the note for good, whether open or closed: window or list entry, remembered place, row,
// and then the pictures that no other note uses.
void DVNoteManager::onNoteDestroyed(const QByteArray &note_id)
{
    if (DVNoteWindow *window = findWindow(note_id)) {
        dropWindow(window);
    }
    const std::string id = note_id.toStdString();
    const auto closed = std::find_if(closedNotesList.begin(), closedNotesList.end(),
                                     [&](const NoteRecord &r) { return r.note_id == id; });
    if (closed != closedNotesList.end()) {
        closedNotesList.erase(closed);
    }
    forgetRememberedPlace(QStringLiteral("DVNoteWindow@") + QString::fromLatin1(note_id)); // deleted for good
    if (!storeOpen) {
        return;
    }
    QString error;
    // If the row could not be removed, its content still names its pictures, so the sweep is left
    // out.
    if (!deleteNoteRow(id, &error)) {
        showSaveError(error);
        return;
    }
    // Without the stored notes in memory their pictures would look unused.
    if (!notesLoaded) {
        return;
    }
    QSet<QString> refs;
    // The open windows are asked for their present text, since a picture pasted since the last
    // save is not named in the stored row yet. The deleted note is in neither list by now.
    for (DVNoteWindow *w : windows) {
        NoteRecord r;
        w->fillRecord(&r);
        refs.unite(collectNoteImageRefs(r.content));
    }
    for (const NoteRecord &r : closedNotesList) {
        refs.unite(collectNoteImageRefs(r.content));
    }
    cleanOrphanNoteImages(refs);
}

// The window is marked saved only after a successful write; after a failure it stays dirty and the
// periodic timer tries again. A null window is accepted, so findWindow's result can be passed
// straight in.
bool DVNoteManager::saveNote(DVNoteWindow *window)
{
    if (!window || !storeOpen) {
        return false;
    }
    NoteRecord record;
    window->fillRecord(&record);
    QString error;
    if (storeRecord(record, &error)) {
        window->markSaved();
        return true;
    }
    qWarning("save note failed: %s", error.toUtf8().constData());
    showSaveError(error);
    return false;
}

// Covers the open notes; the closed ones were written when they were closed. The windows are
// marked saved only once the whole transaction has succeeded.
bool DVNoteManager::saveAll()
{
    if (!storeOpen) {
        return false;
    }
    std::vector<NoteRecord> records;
    records.reserve(windows.size());
    for (DVNoteWindow *w : windows) {
        NoteRecord r;
        w->fillRecord(&r);
        records.push_back(r);
    }
    QString error;
    if (!saveAllNotes(records, &error)) {
        qWarning("save notes failed: %s", error.toUtf8().constData());
        showSaveError(error);
        return false;
    }
    for (DVNoteWindow *w : windows) {
        w->markSaved();
    }
    return true;
}

DVNoteWindow *DVNoteManager::findWindow(const QByteArray &noteId) const
{
    for (DVNoteWindow *w : windows) {
        if (w->noteId() == noteId) {
            return w;
        }
    }
    return nullptr;
}

void DVNoteManager::showSaveError(const QString &errorText)
{
    if (shownSaveErrors().contains(errorText)) {
        return;
    }
    // Noted before the box opens, so the same failure arriving while it is up does not open a
    // second one. Errors are told apart by their full text.
    shownSaveErrors().insert(errorText);
    showWarningBox(nullptr, tr("便签保存失败：%1\n\n请检查磁盘空间与 data 目录权限。").arg(errorText));
}

void DVNoteManager::onNoteRequestSave(const QByteArray &note_id)
{
    saveNote(findWindow(note_id));
}

void DVNoteManager::onNoteHidden(const QByteArray &note_id)
{
    closeNote(findWindow(note_id));
}

void DVNoteManager::onTimerSave()
{
    // Iterates over a copy, so the loop stays valid if the list of windows changes during a save.
    const std::vector<DVNoteWindow *> current = windows;
    for (DVNoteWindow *w : current) {
        if (w->isDirty()) {
            saveNote(w);
        }
    }
}
