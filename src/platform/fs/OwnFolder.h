#pragma once
// Working in folders other users might reach, by descriptor: a folder is
// opened without following a link and used only when it is this user's own
// and nobody else may change it; files are created only where no name was
// taken; trees are removed without ever following a link, and only what this
// user owns goes.
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Opens the folder `name` of the folder `dirFd` (AT_FDCWD: the current
// folder, or `name` absolute) without following a link, first creating it
// with mode 0700 when `create`. The folder is refused (-1, `why` telling
// what was found) unless it is a real folder owned by the effective user with
// none of the `forbidden` mode bits (group and other write by default). The
// descriptor is close-on-exec.
int openOwnFolderAt(int dirFd, const std::string &name, bool create, std::string &why, mode_t forbidden = 022);

// The same for a whole path: every folder on the way is opened by
// descriptor; the parents are taken as they are (links followed), only the
// last folder is checked.
int openOwnFolder(const std::string &path, bool create, std::string &why, mode_t forbidden = 022);

// Creates the regular file `name` in `dirFd` that must not exist yet
// (O_EXCL, no link followed). Returns a write descriptor (close-on-exec) or -1
// with errno set.
int createFileExclusiveAt(int dirFd, const std::string &name, mode_t mode);

// Opens `path` for appending (a log), creating it with `mode`, without
// following a link: anything but a regular file of this user with no
// second name is refused (-1); one that lost its name meanwhile (removed or
// renamed over) is opened again by name. Close-on-exec; a named pipe there
// does not block the open.
int openOwnFileForAppend(const std::string &path, mode_t mode);

// The names in the folder open at `fd` but "." and "..", read through a
// descriptor of their own (`fd` keeps its place). False when it cannot be listed.
bool namesInFolder(int fd, std::vector<std::string> &names);

// Opens the folder `path` (links on the way followed) and lists its names
// (namesInFolder): its descriptor, which the caller closes, or -1 when it
// cannot be opened or listed (nothing is left open then).
int openFolderNames(const std::string &path, std::vector<std::string> &names);

// Removes the entry `name` of `dirFd` and, when it is a folder, what lies in
// it, walking by descriptor: a link is removed as a link (never followed), a
// mount point is not entered, and an entry owned by another user is left in
// place (so its folder stays). A tree of any depth goes (what lies deeper
// than 64 folders is moved up into the folder being removed and taken in
// another round). True when the entry is gone.
bool removeOwnTreeAt(int dirFd, const std::string &name);

// removeOwnTreeAt for a path: its parent is opened (links on the way
// followed), the last name is not.
bool removeOwnTree(const std::string &path);

} // namespace platform
