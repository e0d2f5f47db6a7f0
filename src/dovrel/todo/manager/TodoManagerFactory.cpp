#include "dovrel/todo/manager/TodoManagerFactory.h"

#include "dovrel/core/seams/SeamLog.h"
#include "dovrel/todo/manager/DVTodoManager.h"

ITodoManager *makeTodoManagerForDesktop(QObject *owner)
{
    auto *manager = new DVTodoManager(owner);
    QObject::connect(manager, &DVTodoManager::sigNotify, manager, [](const QString &title, const QString &text) {
        logSeamCall(QStringLiteral("DVDesktopWindow tray balloon title=%1 text=%2").arg(title, text));
    });
    // A window left open at exit is shown again by the desktop window's
    // start-up restore (IsWindowOpen), not here.
    return manager;
}
