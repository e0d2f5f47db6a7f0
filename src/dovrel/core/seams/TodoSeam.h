#pragma once
// What the core calls on the to-do manager of the desktop layer. The to-do
// manager implements this interface; until it exists, the desktop window
// stand-in hands out one that only logs its calls.
#include <QString>
#include <QStringList>

#include <memory>

class ITodoManager {
public:
    virtual ~ITodoManager() = default;
    // Saves all lists, to-dos, tags and windows and clears the dirty sets.
    virtual void SaveAll() = 0;
    // Adds one task per file to a list (empty id: the current list); the
    // number of tasks added.
    virtual int AddFileTodos(const QStringList &paths, const QString &listId)
    {
        (void)paths;
        (void)listId;
        return 0;
    }
    // Creates the to-do window once, shows it and marks it open.
    virtual void ShowTodoWindow() {}
};

std::unique_ptr<ITodoManager> makeLoggingTodoManager();
