#include "dovrel/core/TodoSeam.h"

#include "dovrel/core/SeamLog.h"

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
