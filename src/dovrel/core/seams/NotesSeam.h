#pragma once
// What the core calls on the note manager of the desktop layer. The note
// manager implements this interface; until it exists, the desktop window
// stand-in hands out one that only logs its calls.
#include <memory>

class INoteManager {
public:
    virtual ~INoteManager() = default;
    // Saves every note window in one transaction; failures are logged.
    virtual void saveAll() = 0;
};

std::unique_ptr<INoteManager> makeLoggingNoteManager();
