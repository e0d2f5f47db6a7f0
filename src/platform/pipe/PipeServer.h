#pragma once
// The listening side of a named pipe. One server owns a pipe name; clients
// connect with PipeClient. Any local user may connect: the server decides
// whom it serves from each connection's PeerIdentity.
#include "platform/Error.h"
#include "platform/pipe/PipeConnection.h"

#include <string>

namespace platform {

class PipeServer {
public:
    PipeServer() = default;
    ~PipeServer();
    PipeServer(const PipeServer &) = delete;
    PipeServer &operator=(const PipeServer &) = delete;

    // Starts listening on the pipe (see PipePath.h). The pipe folder is
    // created when missing (mode 0755). A live server already on the name
    // gives kAlreadyExists and is left alone; a stale socket is removed; any
    // other file at the socket path gives kAlreadyExists and stays.
    // `backlog` bounds the connections waiting to be accepted (0 or less:
    // the system's maximum); a short queue keeps a client that has to wait
    // from waiting behind thousands of others.
    Error listen(const std::string &pipeName, int backlog = 0);
    bool isListening() const { return listenFd_ >= 0; }
    const std::string &socketPath() const { return path_; }

    // Waits for the next client (`timeoutMs` < 0 waits without limit).
    // kErrorOperationAborted once interrupt() was called, kTimeout when no
    // client came in time.
    Error accept(PipeConnection &out, int timeoutMs = -1);

    // Makes the current and every later accept() end with
    // kErrorOperationAborted. Safe to call from another thread.
    void interrupt();

    // Stops listening and removes the socket it created.
    void close();

private:
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::string path_;
    unsigned long long dev_ = 0;
    unsigned long long ino_ = 0;
};

} // namespace platform
