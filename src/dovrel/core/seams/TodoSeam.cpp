/*
 * Supplies the to-do manager used without a real one; it logs SaveAll itself and inherits the
 * interface's logging ShowTodoWindow.
 */
#include "dovrel/core/seams/TodoSeam.h"

#include "dovrel/core/seams/SeamLog.h"

void ITodoManager::ShowTodoWindow()
{
    logSeamCall(QStringLiteral("DVTodoManager::ShowTodoWindow"));
}

namespace {

class LoggingTodoManager : public ITodoManager {
public:
    void SaveAll() override { logSeamCall(QStringLiteral("DVTodoManager::SaveAll")); }
};

} // namespace

std::unique_ptr<ITodoManager> makeLoggingTodoManager()
{
    return std::make_unique<LoggingTodoManager>();
}
