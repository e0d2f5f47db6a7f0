#pragma once
// What a verb of an item menu does for the items and what the user is told
// when it cannot: Open as a double click does (ItemOpener), Cut and Copy at
// once, Delete to the Trash off the GUI thread (deleteFilesSayingWhy: its
// failures come back in their own box), "打开方式…" through the
// application chooser, "属性" through the properties window. Rename is the
// caller's (it edits the item's label). GUI thread.
#include "platform/gui/shell/ShellMenu.h"

#include <QStringList>

class QWidget;

// Carries out the verb; a failure is shown in a message box over `parent`
// and gives false. A chooser the user cancels is no failure. Items gone
// since the menu opened (removed or renamed from the shell while it waited)
// are named in the box the verb gives for a missing item (Cut and Copy: the
// move or copy failure box; "打开" and "打开方式…": "无法打开“…”", "属性":
// "无法显示“…”的属性", each with the reason), and the verb goes on with the rest.
bool runItemVerb(platform::ShellVerb verb, const QStringList &paths, QWidget *parent);

// "加为待办" of an item menu: the paths still there, to be added; those
// removed or renamed since the menu opened are said in the box the other
// entries give for a missing item ("操作失败", "无法把“…”加为待办。" with the
// reason).
QStringList todoPathsOrSay(const QStringList &paths, QWidget *parent);
