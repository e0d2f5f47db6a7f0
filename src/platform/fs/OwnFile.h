#pragma once
// Files whose mere presence makes a program act (a request to quit, an
// answer of the updater, a list of programs to start), in folders where
// others may create files: such a file counts only when it is a regular file
// of this process's own user, checked on the open descriptor.
#include "platform/Error.h"

#include <cstddef>
#include <string>

#include <sys/stat.h>

namespace platform {

// Reads the whole file at `path` only when it is a regular file of this
// process's effective user: opened without following a final link and
// without waiting, then checked on the open descriptor (fstat), so that
// nothing swapped in between the check and the read is read. A link (of any
// owner, pointing anywhere) or a pipe, socket or device answers kInvalidData,
// a folder or a file of another owner kAccessDenied, nothing there
// kFileNotFound, a file over `maxBytes` kInvalidData. `found` (when given)
// receives what was there (the link itself for a link) whenever something
// was; it is left as it is when nothing was. `out` is empty after any failure.
Error readOwnFile(const std::string &path, std::string &out, std::size_t maxBytes, struct stat *found = nullptr);

// Removes the file at `path` only while it is still the regular file `seen`
// describes (as readOwnFile found it: the same device, inode and last
// change), looked at again through its folder's descriptor just before: a
// file swapped in since, a link or anything else stays. True when it went.
bool removeOwnFileAsSeen(const std::string &path, const struct stat &seen);

// True when group or others may create files in `folder` (mode bits 020 or
// 002; a link to the folder is followed). False when it cannot be looked at.
bool folderWritableByOthers(const std::string &folder);

} // namespace platform
