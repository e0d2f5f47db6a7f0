#pragma once
// Path forms, base folders and the safety tests of the cleaning engine.
// Paths are native POSIX paths: "/" separators, compared case-sensitively and
// by whole components. A "reparse point" is a symbolic link or the root of a
// mount (bind mounts included): the engine neither enters nor deletes them.
#include "platform/fs/GuardedDelete.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace dvclean {

// The folder a rule base stands for ("TEMP", "LOCALAPPDATA", "APPDATA",
// "USERPROFILE", "CACHE", "PROGRAMDATA", "SYSTEMDRIVE"; trimmed, any case),
// or empty for a base this platform has no folder for.
QString baseFolder(const QString &base);

// A user folder by its XDG name ("DESKTOP", "DOCUMENTS", "DOWNLOAD",
// "PICTURES", "MUSIC", "VIDEOS"): the user-dirs.dirs entry, else the usual
// folder below home; empty when it is switched off (set to home itself).
QString knownFolderPath(const QString &xdgName);

// Trimmed; "." and ".." resolved; repeated and trailing separators removed
// ("/" stays "/"). Empty for an empty or blank path.
QString normalizePath(const QString &path);

// True when `path` equals `root` or lies inside it (both already normalized;
// whole components, case-sensitive). False when either is empty.
bool isUnderOrEqual(const QString &path, const QString &root);

// True for the home folder itself, the filesystem root, the service's update
// state, the user folders (desktop, documents, downloads, pictures, music,
// videos) and system folders with everything inside them, and the program's
// own data folder with everything inside it. An empty path is protected too.
bool isProtectedPath(const QString &path);

// Deletes `path` only when it is `root` or lies inside it (both in any form),
// through the platform's guarded delete.
platform::DeleteOutcome deleteInRoot(const QString &path, const QString &root);

// True when the path exists and is a symbolic link or the root of a mount.
bool isReparsePoint(const QString &path);

// True when the path exists and is a symbolic link (a mount root is not).
bool isSymbolicLink(const QString &path);

// Expands '*' and '?' in any segment of an absolute pattern ('\' counts as a
// separator). Relative patterns give nothing. At most 2000 paths per segment.
QStringList expandWildcards(const QString &pattern);

// Expands a pattern relative to a concrete folder the same way ('\' counts
// as a separator in the pattern only; the folder is taken as it is).
QStringList expandBelow(const QString &folder, const QString &relativePattern);

// The bytes of every file below a folder (links and mounts not followed,
// at most 64 levels deep); 0 for a missing folder.
std::int64_t folderBytes(const std::string &folder);

// Whole-name wildcard match ('*', '?'), ignoring ASCII letter case.
bool wildcardMatch(const QString &pattern, const QString &name);

} // namespace dvclean
