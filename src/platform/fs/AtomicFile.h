#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include "platform/Error.h"

#include <string>

namespace platform {

// Writes `data` to a temporary file beside `path`, flushes it to disk, renames
// it over `path` and flushes the folder. Either the old or the new content is
// there after a crash, never a mix.
Error writeFileAtomic(const std::string &path, const std::string &data);

// Flushes a folder's entries to disk, so that a finished rename or create in
// it survives a crash ("" means the current folder).
void syncFolder(const std::string &folder);

// Reads the whole file into `out`. Files larger than `maxBytes` are refused
// with kInvalidData.
Error readWholeFile(const std::string &path, std::string &out,
                    std::size_t maxBytes = 256u * 1024u * 1024u);

} // namespace platform
