#pragma once
// The one set of path rules every part of the tree uses. Native POSIX paths:
// "/" separators, case-sensitive, absolute means it begins with "/".
// Containment compares whole components, never string prefixes.
#include <string>

namespace platform {

// Trims surrounding blanks, folds repeated separators, resolves "." and ".."
// lexically and drops a trailing separator ("/" stays "/").
// normalizePath("  /home//me//  ") == "/home/me". An empty input gives "".
std::string normalizePath(const std::string &path);

bool isAbsolutePath(const std::string &path);

// Equal after normalisation.
bool pathsEqual(const std::string &a, const std::string &b);

// True when `inner` lies strictly inside `outer` (both normalised, whole
// components): "/a/b/c" is inside "/a/b", "/a/bc" is not, "/a/b" is not inside itself.
bool pathIsInside(const std::string &inner, const std::string &outer);

// True when `inner` equals `outer` or lies inside it.
bool pathIsSameOrInside(const std::string &inner, const std::string &outer);

// Both paths (or their nearest existing parents) are on one filesystem.
bool sameFilesystem(const std::string &a, const std::string &b);

// Joins with exactly one "/" between the parts.
std::string joinPath(const std::string &a, const std::string &b);

// "/a/b/c.txt" -> "/a/b"; "/a" -> "/"; "c.txt" -> "".
std::string parentPath(const std::string &path);

// "/a/b/c.txt" -> "c.txt".
std::string fileNamePart(const std::string &path);

// True when the path exists and is a folder / a regular file.
bool isDirectory(const std::string &path);
bool isRegularFile(const std::string &path);
// True when an entry of that name exists, a link not followed (a dangling one too).
bool entryExists(const std::string &path);

// The path with every link resolved (the file must exist); "" when it cannot be resolved.
std::string realPath(const std::string &path);
// Creates the folder and its parents; true when it exists afterwards.
bool makeDirs(const std::string &path);

} // namespace platform
