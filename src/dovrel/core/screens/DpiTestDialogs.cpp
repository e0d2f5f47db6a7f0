/*
 * Holds the process-wide copy of the shell's dialog hooks, all null until set.
 */
#include "dovrel/core/screens/DpiTestDialogs.h"

namespace {
ShellTestDialogs g_shellTestDialogs;
}

void setShellTestDialogs(const ShellTestDialogs &dialogs)
{
    g_shellTestDialogs = dialogs;
}

const ShellTestDialogs &shellTestDialogs()
{
    return g_shellTestDialogs;
}
