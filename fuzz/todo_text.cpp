// The plain-text form of a to-do list a person imports: the task records,
// with a fixed "today" for the short due forms.
#include "FuzzSupport.h"

#include "dovrel/todo/data/TodoTextFormat.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    importTodoList(text, QDate(2026, 2, 28));
    return 0;
}
