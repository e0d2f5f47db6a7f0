#include "dovrel/core/desktop/TodoManager.h"

namespace {

TodoManagerFactory g_factory = nullptr;

} // namespace

void setTodoManagerFactory(TodoManagerFactory factory)
{
    g_factory = factory;
}

std::unique_ptr<ITodoManager> createTodoManager(QObject *owner)
{
    return std::unique_ptr<ITodoManager>(g_factory ? g_factory(owner) : nullptr);
}
