#pragma once
// What the core calls on the note manager of the desktop layer. The note
// manager implements this interface; until it exists, the desktop window
// stand-in hands out one that only logs its calls.
#include <memory>

class QPoint;

class INoteManager {
public:
    virtual ~INoteManager() = default;
    // Saves every note window in one transaction; failures are logged.
    virtual void saveAll() = 0;
    // Opens a new note at a point of the desktop layer ((0, 0): the manager's
    // default place). The stand-in only logs the call.
    virtual void newNote(const QPoint &at);
};

std::unique_ptr<INoteManager> makeLoggingNoteManager();
