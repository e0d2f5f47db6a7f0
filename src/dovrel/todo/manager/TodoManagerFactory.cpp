#include "dovrel/todo/manager/TodoManagerFactory.h"

#include "dovrel/core/seams/SeamLog.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/window/DVTodoWindow.h"

#include <QTimer>

ITodoManager *makeTodoManagerForDesktop(QObject *owner)
{
    auto *manager = new DVTodoManager(owner);
    QObject::connect(manager, &DVTodoManager::sigNotify, manager, [](const QString &title, const QString &text) {
        logSeamCall(QStringLiteral("DVDesktopWindow tray balloon title=%1 text=%2").arg(title, text));
    });
    // A window left open at exit comes back once the desktop window is up.
    QTimer::singleShot(0, manager, [manager] {
        if (manager->IsWindowOpen() && !manager->Window()) {
            manager->ShowTodoWindow();
        }
    });
    return manager;
}
