#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include "platform/Error.h"

#include <cstdint>
#include <string>

namespace platform {

// Writes `data` to a temporary file beside `path`, flushes it to disk, renames
// it over `path` and flushes the folder. Either the old or the new content is
// there after a crash, never a mix.
Error writeFileAtomic(const std::string &path, const std::string &data);

// Flushes a folder's entries to disk, so that a finished rename or create in
// it survives a crash ("" means the current folder).
void syncFolder(const std::string &folder);

// What a symbolic link as the last part of a path gets when a file is opened
// for reading. The program's own data, cache and theme folders refuse it
// (a link there is never ours); files of the system and of the user follow it.
enum class FinalLink { Follow, Refuse };

// Opens a file for reading only when it is a regular file: the open never waits
// (a named pipe in place of the file would hold the caller until a writer came
// along), a folder answers kAccessDenied, a pipe, socket or device
// kInvalidData, and with FinalLink::Refuse a symbolic link kInvalidData too
// (whatever it points at). On success `fd` is a blocking descriptor the caller
// closes and `size` (when given) the file's size.
Error openRegularFile(const std::string &path, int &fd, std::uint64_t *size = nullptr,
                      FinalLink link = FinalLink::Follow);

// Reads the whole file into `out` (through openRegularFile). Files larger than `maxBytes` are refused
// with kInvalidData. `out` is empty after any failure.
Error readWholeFile(const std::string &path, std::string &out,
                    std::size_t maxBytes = 256u * 1024u * 1024u, FinalLink link = FinalLink::Follow);

} // namespace platform
