#pragma once
// Notices to the shell that files of the desktop folders changed. File
// managers here follow folders on their own, so the notices only reach the
// sink that is installed (by default the diagnostics log); the program's own
// desktop window may install one to refresh at once.
#include <QString>

#include <functional>

enum class ShellChange {
    Create,     // a file was created (path)
    Delete,     // a file was deleted (path)
    RenameItem, // a file was renamed (old path, new path)
    UpdateItem, // a file's content changed (path)
    UpdateDir,  // a folder's content changed (path)
};

// "create", "delete", "rename", "update-item", "update-dir".
const char *shellChangeName(ShellChange change);

using ShellChangeSink = std::function<void(ShellChange change, const QString &path, const QString &newPath)>;

// Replaces the sink; an empty function restores the default one. GUI thread.
void setShellChangeSink(ShellChangeSink sink);

// Hands one notice to the sink; `newPath` only for RenameItem.
void notifyShellChange(ShellChange change, const QString &path, const QString &newPath = QString());
