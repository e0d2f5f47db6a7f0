#pragma once
// What the core and the desktop layer call on the note manager. The notes
// library implements this interface and main installs a factory for it; the
// desktop window asks createNoteManager for its manager (none without a
// factory: such a desktop has no notes). GUI thread only.
#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

class QMenu;
class QWidget;

// One entry of the closed-notes list: the note's id and its title as stored.
struct ClosedNoteEntry {
    QByteArray noteId;
    QString title;
};

class INoteManager {
public:
    virtual ~INoteManager() = default;
    // Saves every open note in one transaction; false on failure (shown once).
    virtual bool saveAll() = 0;
    // A new note at the default position (hot key, toolbox).
    virtual void newNote() {}
    // The closed notes, most recently closed first.
    virtual QVector<ClosedNoteEntry> closedNoteEntries() const { return {}; }
    // Opens a closed note again; false when no closed note has that id.
    virtual bool reopenNote(const QByteArray &noteId)
    {
        Q_UNUSED(noteId);
        return false;
    }
};

// Makes the note manager of a desktop window (`hub`: its widget, the parent of
// the note windows inside the layer).
using NoteManagerFactory = std::unique_ptr<INoteManager> (*)(QWidget *hub);
// nullptr removes it.
void setNoteManagerFactory(NoteManagerFactory factory);
// A manager from the installed factory, else null.
std::unique_ptr<INoteManager> createNoteManager(QWidget *hub);

// The text of a closed note's menu entry: the title trimmed, with line feeds,
// carriage returns and tabs turned into blanks; "(无标题便签)" when empty.
QString closedNoteMenuText(const QString &title);

// Adds the submenu "已关闭的便签" with one entry per closed note of `manager`;
// choosing one reopens that note. Nothing without a menu, a manager or closed notes.
void fillClosedNotesMenu(QMenu *menu, INoteManager *manager);
