#pragma once
// Where drops on a box item go, and whether a folder lies in or is an item.
// Shortcuts are ".desktop" launchers, symbolic links and ".lnk" files; paths
// compare case-sensitively by whole components. GUI thread (they read the
// file system).
#include <QString>

class BoxGridItem;

// The folder a shortcut points to ("%NAME%" expanded), or "" when the
// shortcut cannot be read or its target is no folder.
QString shortcutFolderTarget(const QString &path);

// The folder a drop on the record goes into: a folder itself, or the folder
// a shortcut points to; "" for anything else or no record.
QString dropFolderOf(const BoxGridItem *record);

// True when `folder` is the folder `path` or lies inside it, or equals the
// folder a shortcut `path` points to (only equality counts for shortcuts).
bool isSameOrInside(const QString &folder, const QString &path);
