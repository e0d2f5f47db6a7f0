#pragma once
// Writing a file the user chose in a save dialog: where the user meant it,
// through a link of theirs, never waiting on a pipe.
#include "platform/Error.h"

#include <cstddef>
#include <string>

namespace platform {

// Writes `data` into the file at `path` as a save dialog's target is written:
// the path is opened following a symbolic link (the user's own link stays a
// link and the file it points at gets the bytes; a link to nothing creates
// that file), a missing file is created as any program creates one (0666 less
// the umask), an existing one keeps its mode and owner, is emptied and then
// takes the new bytes, which are flushed to disk. The open never waits: a
// named pipe, socket or device at `path` answers kInvalidData at once and is
// never written, a folder kAccessDenied. Other failures carry the system's
// reason (kFileNotFound for a missing folder, kAccessDenied, kDiskFull, ...).
// A write that fails part-way may leave the file shorter than `data`; the
// caller says so to the user.
Error writeUserChosenFile(const std::string &path, const void *data, std::size_t len);
Error writeUserChosenFile(const std::string &path, const std::string &data);

} // namespace platform
