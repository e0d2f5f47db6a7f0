/*
 * Holds one unowned pointer to the installed actions, null until set.
 */
#include "dovrel/core/startup/HotkeyActions.h"

namespace {
IHotkeyActions *g_actions = nullptr;
}

void setHotkeyActions(IHotkeyActions *actions)
{
    g_actions = actions;
}

IHotkeyActions *hotkeyActions()
{
    return g_actions;
}
