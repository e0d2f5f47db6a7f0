#pragma once
// The note manager of the desktop layer: owns the open note windows, keeps the
// closed notes, and is the only caller of the note store. Loads every note when
// created, saves a note when its window asks, saves the dirty notes every five
// minutes and all notes when it goes, and shows each storage error once per
// run. GUI thread only.
#include "dovrel/core/desktop/NoteManager.h"
#include "dovrel/notes/NoteRecord.h"

#include <QObject>
#include <QPoint>

#include <vector>

class DVNoteWindow;
class QMenu;
class QTimer;
class QWidget;

class DVNoteManager : public QObject, public INoteManager {
    Q_OBJECT
public:
    // `parentWidget`: the hub window, parent of the note windows inside the layer.
    explicit DVNoteManager(QWidget *parentWidget, QObject *parent = nullptr);
    ~DVNoteManager() override;

    void loadNotes();
    // A null point places the note at the default position.
    DVNoteWindow *newNote(const QPoint &point);
    void newNote() override;
    void attachNote(DVNoteWindow *window);
    // Copies holding only id, title and the two times, most recently closed first.
    std::vector<NoteRecord> closedNotes() const;
    QVector<ClosedNoteEntry> closedNoteEntries() const override;
    bool reopenNote(const QByteArray &noteId) override;
    bool saveNote(DVNoteWindow *window);
    bool saveAll() override;
    DVNoteWindow *findWindow(const QByteArray &noteId) const;
    QPoint defaultNotePosition() const;
    static void showSaveError(const QString &errorText);

    void closeNote(DVNoteWindow *window);
    void rebuildNoteWindow(DVNoteWindow *window);
    // The menu the closed-notes button shows; the caller owns it.
    QMenu *closedNotesMenu();

    const std::vector<DVNoteWindow *> &openWindows() const { return windows; }
    bool isStoreOpen() const { return storeOpen; }
    QTimer *periodicTimer() const { return saveTimer; }

public slots:
    void onNoteRequestSave(const QByteArray &note_id);
    void onNoteHidden(const QByteArray &note_id);
    void onNoteDestroyed(const QByteArray &note_id);
    void onTimerSave();

private:
    bool storeRecord(const NoteRecord &record, QString *error);
    void writeRecord(const NoteRecord &record);
    void dropWindow(DVNoteWindow *window);
    void showClosedNotesMenu(const QPoint &globalPos);

    QWidget *parentWidget;
    std::vector<DVNoteWindow *> windows;
    std::vector<NoteRecord> closedNotesList;
    QTimer *saveTimer = nullptr;
    bool storeOpen = false;
    // Every stored note was read at start; the picture sweep relies on it.
    bool notesLoaded = false;
};

// The factory main installs for the desktop window's note manager.
std::unique_ptr<INoteManager> makeDVNoteManager(QWidget *hub);
