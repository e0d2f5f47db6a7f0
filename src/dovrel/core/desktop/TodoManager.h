#pragma once
// What the core and the desktop layer call on the to-do manager. The to-do
// manager implements this interface and main installs its factory; without
// one the desktop window has no to-do manager.
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QObject;

class ITodoManager {
public:
    virtual ~ITodoManager() = default;
    // Saves all lists, to-dos, tags and the window state and clears the dirty sets.
    virtual void SaveAll() = 0;
    // Creates the to-do window once and brings it up.
    virtual void ShowTodoWindow() = 0;
    // Pulls the to-do window back into a work area after the screens changed.
    virtual void KeepWindowOnScreen() = 0;
    // Adds one task per file path to a list ("" for the current list);
    // returns how many were added.
    virtual int AddFileTodos(const QStringList &paths, const std::string &listId) = 0;
    // Open tasks without subtasks in the lists tied to a box.
    virtual int CountBoxTodos(const std::string &boxId) const = 0;
    // The stored open state of the to-do window.
    virtual bool IsWindowOpen() const = 0;
    // Ties a list to a box ("" unties it); false when the list is unknown or
    // nothing changed.
    virtual bool SetListBox(const std::string &, const std::string &) { return false; }
    // Every list in the manager's order as (list id, name).
    virtual std::vector<std::pair<std::string, QString>> ListNames() const { return {}; }
};

// The to-do window as the widget layout sees it: folded to its header, it
// remembers the rectangle it unfolds to.
class ITodoWindowGeometry {
public:
    virtual ~ITodoWindowGeometry() = default;
    // The unfolded rectangle while folded (invalid when not folded or unknown).
    virtual QRect fullSizeRect() const = 0;
};

// Makes the to-do manager for the desktop window `owner` (its Qt parent).
using TodoManagerFactory = ITodoManager *(*)(QObject *owner);
// nullptr removes it.
void setTodoManagerFactory(TodoManagerFactory factory);
// A manager from the installed factory, else null.
std::unique_ptr<ITodoManager> createTodoManager(QObject *owner);
