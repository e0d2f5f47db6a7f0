#pragma once
// What the core calls on the to-do manager of the desktop layer. The to-do
// manager implements this interface; until it exists, the desktop window
// stand-in hands out one that only logs its calls.
#include <memory>

class ITodoManager {
public:
    virtual ~ITodoManager() = default;
    // Saves all lists, to-dos, tags and windows and clears the dirty sets.
    virtual void SaveAll() = 0;
    // Creates the to-do window once, shows it and marks it open. The
    // stand-in only logs the call.
    virtual void ShowTodoWindow();
};

std::unique_ptr<ITodoManager> makeLoggingTodoManager();
