#pragma once
// Where the dialogs over the user's own files (export, import, pick a
// picture, a program, a folder) start: in the user's folders, never in the
// program's own folder (the working folder of a desktop program). GUI thread.
#include <QString>

// The kind of the user's folder a dialog starts in when nothing was chosen
// yet in this run: the XDG user folder of that name from user-dirs.dirs.
enum class UserFolderKind { Documents, Pictures, Videos };

// The folder last chosen in a dialog of this kind during this run while it is
// still there; else the user's folder of that kind (`xdg-user-dir DOCUMENTS`
// and its siblings) when it is there; else the home folder.
QString userFilesStartFolder(UserFolderKind kind = UserFolderKind::Documents);

// Remembers where the user went: the folder of the chosen file, or the
// chosen folder itself when `isFolder`. An empty path changes nothing.
void rememberUserFilesFolder(const QString &chosen, bool isFolder = false,
                             UserFolderKind kind = UserFolderKind::Documents);

// `start` when it names a folder or a file in a folder that is there (a
// dialog can open there), else userFilesStartFolder(kind).
QString userFilesStartPath(const QString &start, UserFolderKind kind = UserFolderKind::Documents);

// Forgets the folders chosen so far (a fresh start, for tests).
void forgetUserFilesFolders();
