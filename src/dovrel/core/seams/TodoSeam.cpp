#include "dovrel/core/seams/TodoSeam.h"

#include "dovrel/core/seams/SeamLog.h"

namespace {

class LoggingTodoManager : public ITodoManager {
public:
    void SaveAll() override { logSeamCall(QStringLiteral("DVTodoManager::SaveAll")); }
    int AddFileTodos(const QStringList &paths, const QString &listId) override
    {
        logSeamCall(QStringLiteral("DVTodoManager::AddFileTodos count=%1 list=%2").arg(paths.size()).arg(listId));
        return 0;
    }
    void ShowTodoWindow() override { logSeamCall(QStringLiteral("DVTodoManager::ShowTodoWindow")); }
};

} // namespace

std::unique_ptr<ITodoManager> makeLoggingTodoManager()
{
    return std::make_unique<LoggingTodoManager>();
}
