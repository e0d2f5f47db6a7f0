/*
 * Keeps one copy of the test dialogs; the getter's reference shows later sets.
 */
#include "dovrel/core/seams/ShellDialogsSeam.h"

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
