#include "dovrel/core/desktop/TodoManager.h"

#include "dovrel/core/seams/SeamLog.h"

namespace {

TodoManagerFactory g_factory = nullptr;

class LoggingTodoManager : public ITodoManager {
public:
    void SaveAll() override { logSeamCall(QStringLiteral("DVTodoManager::SaveAll")); }
    void ShowTodoWindow() override { logSeamCall(QStringLiteral("DVTodoManager::ShowTodoWindow")); }
    void KeepWindowOnScreen() override { logSeamCall(QStringLiteral("DVTodoManager::KeepWindowOnScreen")); }
    int AddFileTodos(const QStringList &paths, const std::string &) override
    {
        logSeamCall(QStringLiteral("DVTodoManager::AddFileTodos count=%1").arg(paths.size()));
        return 0;
    }
    int CountBoxTodos(const std::string &) const override { return 0; }
    bool IsWindowOpen() const override { return false; }
};

} // namespace

std::unique_ptr<ITodoManager> makeLoggingTodoManager()
{
    return std::make_unique<LoggingTodoManager>();
}

void setTodoManagerFactory(TodoManagerFactory factory)
{
    g_factory = factory;
}

std::unique_ptr<ITodoManager> createTodoManager(QObject *owner)
{
    if (g_factory) {
        if (ITodoManager *manager = g_factory(owner)) {
            return std::unique_ptr<ITodoManager>(manager);
        }
    }
    return makeLoggingTodoManager();
}
