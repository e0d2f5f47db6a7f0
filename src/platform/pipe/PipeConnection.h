#pragma once
// One connected end of a message-mode pipe. Every write sends one message and
// every read takes one whole message; a message never merges with the next.
#include "platform/Error.h"
#include "platform/pipe/PeerIdentity.h"

#include <cstddef>

namespace platform {

class PipeServer;
class PipeClient;

class PipeConnection {
public:
    PipeConnection() = default;
    ~PipeConnection();
    PipeConnection(PipeConnection &&other) noexcept;
    PipeConnection &operator=(PipeConnection &&other) noexcept;
    PipeConnection(const PipeConnection &) = delete;
    PipeConnection &operator=(const PipeConnection &) = delete;

    bool isValid() const { return fd_ >= 0; }

    // Sends `size` bytes as one message with one call. `written` gets the
    // number of bytes the call took (0 or `size`).
    Error writeMessage(const void *data, std::size_t size, std::size_t &written);

    // Bounds every later write: a write the peer does not take within
    // `timeoutMs` fails with kTimeout (0 or less: wait as long as it takes).
    Error setWriteTimeout(int timeoutMs);

    // Waits up to `timeoutMs` (0: just look) for a message. kOk with
    // `available` > 0, or with 0 for an empty message; kErrorBrokenPipe when
    // the peer has closed and nothing is left to read; kTimeout when nothing
    // came. A time-out of 0 still checks once.
    Error waitForMessage(int timeoutMs, std::size_t &available);

    // Reads the next message into `buffer`. A message longer than `capacity`
    // is consumed and answered with kMoreData (its first `capacity` bytes are
    // in the buffer); kErrorBrokenPipe when the peer has closed. A message the
    // peer sent before it closed is read even when the close reset the
    // connection.
    Error readMessage(void *buffer, std::size_t capacity, std::size_t &received);

    // The peer as the kernel reported it when the connection was made.
    const PeerIdentity &peer() const { return peer_; }

    // Ends the connection on both sides and releases it.
    void close();

private:
    friend class PipeServer;
    friend class PipeClient;
    explicit PipeConnection(int fd);
    void readPeer();

    int fd_ = -1;
    PeerIdentity peer_;
};

} // namespace platform
