#pragma once
// What the core and the desktop layer call on the note manager. The note
// manager implements this interface and main installs its factory; without
// one, the desktop window gets a stand-in that only logs its calls and has
// no closed notes.
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QObject;

class INoteManager {
public:
    struct ClosedNote {
        std::string id;
        QString title;
    };

    virtual ~INoteManager() = default;
    // Saves every note window in one transaction; failures are logged.
    virtual void saveAll() = 0;
    // The notes the user closed, in the manager's order.
    virtual std::vector<ClosedNote> closedNotes() const { return {}; }
    // Opens a closed note's window again.
    virtual void reopenNote(const std::string &id) { (void)id; }
};

std::unique_ptr<INoteManager> makeLoggingNoteManager();

// Makes the note manager for the desktop window `owner`.
using NoteManagerFactory = INoteManager *(*)(QObject *owner);
// nullptr restores the logging stand-in.
void setNoteManagerFactory(NoteManagerFactory factory);
// A manager from the installed factory, else the logging stand-in.
std::unique_ptr<INoteManager> createNoteManager(QObject *owner);
