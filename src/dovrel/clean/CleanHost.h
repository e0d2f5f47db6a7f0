#pragma once
// What the cleaning engine needs of the rest of the program, behind small
// replaceable hooks: the data folder and the Trash folders.
#include <QString>
#include <QStringList>

#include <functional>

namespace dvclean {

// The program's data folder: the application core's data folder unless a
// provider is set (tests set one).
QString dataFolder();
void setDataFolderProvider(std::function<QString()> provider);

// The freedesktop Trash folders of the current user: the home Trash and the
// per-volume ones (".Trash-UID" and ".Trash/UID" at each mount's top) that exist.
QStringList trashFolders();
void setTrashFolderProvider(std::function<QStringList()> provider);

} // namespace dvclean
