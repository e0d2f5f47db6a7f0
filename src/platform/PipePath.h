#pragma once
// Where named pipes live. A pipe "\\.\pipe\NAME" is the Unix-domain socket
// NAME in the pipe folder: $DOVREL_PIPE_DIR when set, else /run/dovrel for an
// elevated process and $XDG_RUNTIME_DIR/dovrel (see runtimeDir) otherwise.
#include "platform/Error.h"

#include <string>

namespace platform {

std::string pipeFolder();

// Maps a pipe name, in the Windows form "\\.\pipe\NAME" or as NAME alone, to
// its socket path. A name that is empty, longer than 100 bytes, "." or "..",
// or that holds "/", "\" or a control character is refused with
// kInvalidParameter, as is a socket path too long for a socket address.
Error pipeSocketPath(const std::string &pipeName, std::string &out);

} // namespace platform
