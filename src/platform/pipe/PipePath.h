#pragma once
// Where named pipes live. A pipe "\\.\pipe\NAME" is the Unix-domain socket
// NAME in the pipe folder: $DOVREL_PIPE_DIR when set, else /run/dovrel
// ($DOVREL_MACHINE_PIPE_DIR) for an elevated process and
// $XDG_RUNTIME_DIR/dovrel (see runtimeDir) otherwise.
#include "platform/Error.h"

#include <string>

namespace platform {

std::string pipeFolder();

// The folder a client looks in for a pipe: the machine-wide service listens in
// /run/dovrel whoever the client is, so a process that is not elevated looks
// there first when the entry exists, and in its own pipe folder otherwise.
// `entry` is the file name in the folder (a pipe name or a status file).
std::string clientPipeFolder(const std::string &entry);

// Maps a pipe name, in the Windows form "\\.\pipe\NAME" or as NAME alone, to
// its socket path. A name that is empty, longer than 100 bytes, "." or "..",
// or that holds "/", "\" or a control character is refused with
// kInvalidParameter, as is a socket path too long for a socket address.
Error pipeSocketPath(const std::string &pipeName, std::string &out);

// The same for a client: the socket path in clientPipeFolder().
Error clientPipeSocketPath(const std::string &pipeName, std::string &out);

} // namespace platform
