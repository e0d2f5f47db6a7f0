#pragma once
// The client side of a named pipe.
#include "platform/Error.h"
#include "platform/pipe/PipeConnection.h"

#include <string>

namespace platform {

class PipeClient {
public:
    // Connects to the pipe, waiting up to `timeoutMs` while every slot of the
    // server is taken. kFileNotFound when no server listens on the name,
    // kTimeout when it stayed busy, kAccessDenied when the socket may not be
    // reached. On success `out` holds the connection and its peer is the server.
    static Error connect(const std::string &pipeName, int timeoutMs, PipeConnection &out);
};

} // namespace platform
