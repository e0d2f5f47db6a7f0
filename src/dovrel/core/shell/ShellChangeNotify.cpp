/*
 * Passes notices of file changes to one replaceable callback; while none is installed, each notice
 * becomes a line in the diagnostics log, and an installed one gets the notice instead of the log.
 */
#include "dovrel/core/shell/ShellChangeNotify.h"

#include "dovrel/core/diag/DiagLog.h"

namespace {

// A function-local static is built on first use, so the sink is ready whatever the order in which
// other files' statics are built.
ShellChangeSink &sink()
{
    static ShellChangeSink s;
    return s;
}

} // namespace

const char *shellChangeName(ShellChange change)
{
    switch (change) {
    case ShellChange::Create: return "create";
    case ShellChange::Delete: return "delete";
    case ShellChange::RenameItem: return "rename";
    case ShellChange::UpdateItem: return "update-item";
    case ShellChange::UpdateDir: return "update-dir";
    }
    return "?";
}

void setShellChangeSink(ShellChangeSink s)
{
    sink() = std::move(s);
}

void notifyShellChange(ShellChange change, const QString &path, const QString &newPath)
{
    if (sink()) {
        sink()(change, path, newPath);
        return;
    }
    QString line = QStringLiteral("[shell] notify %1 %2").arg(QLatin1String(shellChangeName(change)), path);
    if (change == ShellChange::RenameItem) {
        line += QStringLiteral(" -> ") + newPath;
    }
    diagLog(DiagCategory::Refresh, line);
}
