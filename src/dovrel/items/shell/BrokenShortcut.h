#pragma once
// Whether a shortcut points at nothing. Any thread.
#include <QString>

// True only for a shortcut (".lnk" or ".desktop", any case) whose target can
// be read and names a file that is not there. URLs, "shell:" and "::"
// targets are never broken; "%VARIABLE%" parts are expanded first; a
// relative target is looked for beside the shortcut, and a launcher's bare
// program name on the program search path.
bool isBrokenShortcut(const QString &path);

// The target of a broken shortcut as the shortcut names it, "%VARIABLE%"
// parts expanded (a launcher's program name such as "xterm", or a path);
// "" when isBrokenShortcut is false.
QString missingShortcutTarget(const QString &path);

// "%NAME%" replaced by the variable's value, unknown names kept; the text as
// it was when the result would be longer than `limit` characters.
QString expandVariables(const QString &text, int limit = 32767);
