/*
 * Wraps the factory's raw pointer in a unique_ptr, so the caller owns the manager; without a
 * factory it is empty.
 */
#include "dovrel/core/desktop/TodoManager.h"

namespace {

TodoManagerFactory g_todoManagerFactory = nullptr;

} // namespace

void setTodoManagerFactory(TodoManagerFactory factory)
{
    g_todoManagerFactory = factory;
}

std::unique_ptr<ITodoManager> createTodoManager(QObject *owner)
{
    return std::unique_ptr<ITodoManager>(g_todoManagerFactory ? g_todoManagerFactory(owner) : nullptr);
}
