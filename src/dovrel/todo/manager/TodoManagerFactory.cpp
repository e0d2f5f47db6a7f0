#include "dovrel/todo/manager/TodoManagerFactory.h"

#include "dovrel/todo/manager/DVTodoManager.h"

ITodoManager *makeTodoManagerForDesktop(QObject *owner)
{
    // Its due notices (sigNotify) reach the user through the desktop window,
    // which connects them to its notice path. A window left open at exit is
    // shown again by the desktop window's start-up restore (IsWindowOpen).
    return new DVTodoManager(owner);
}
