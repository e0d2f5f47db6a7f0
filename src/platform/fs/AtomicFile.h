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

// Opens a file for reading only when it is a regular file: the open never waits
// (a named pipe in place of the file would hold the caller until a writer came
// along), a folder answers kAccessDenied, a pipe, socket or device
// kInvalidData. On success `fd` is a blocking descriptor the caller closes and
// `size` (when given) the file's size.
Error openRegularFile(const std::string &path, int &fd, std::uint64_t *size = nullptr);

// Reads the whole file into `out` (through openRegularFile). Files larger than `maxBytes` are refused
// with kInvalidData.
Error readWholeFile(const std::string &path, std::string &out,
                    std::size_t maxBytes = 256u * 1024u * 1024u);

} // namespace platform
