// The older to-do database "todos.db" of the data folder, imported as the
// to-do store does when it opens: its four tables copied into a fresh user
// database, then every table loaded as the to-do window loads it.
#include "FuzzSupport.h"

#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/todo/data/TodoStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("todo_legacy", what);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString legacy = legacyTodoDatabasePath();
    if (!dvfuzz::writeFile(QFile::encodeName(legacy).toStdString(), data, size)) {
        return 0;
    }
    QString error;
    QString legacyError;
    if (openTodoStore(&error, &legacyError)) {
        std::vector<JSTodoList> lists;
        std::vector<JSTodoNode> todos;
        std::vector<JSTodoTag> tags;
        JSTodoWindowState window;
        loadTodoLists(&lists);
        loadTodos(&todos);
        loadTodoTags(&tags);
        loadTodoWindow(&window);
        for (const JSTodoNode &todo : todos) {
            check(splitTodoTagIds(joinTodoTagIds(todo.tag_ids)) == todo.tag_ids,
                  "a to-do's tags read back otherwise from the text they are kept as");
        }
        closeTodoStore();
    }
    // Every input starts from no user database and no legacy file.
    dvfuzz::emptyFolder(QFile::encodeName(QFileInfo(legacy).absolutePath()).toStdString());
    return 0;
}
