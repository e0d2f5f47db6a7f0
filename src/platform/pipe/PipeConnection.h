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

    // Ends the connection on both sides and releases it. Messages of the
    // peer not read yet make the peer's next read or write report a reset.
    void close();

    // Ends the connection without taking back what was sent: the write side
    // is shut first (the peer reads every message sent, then the end), then
    // the peer's messages are taken off until it closes, for up to `lingerMs`
    // (0: only those there already), and the connection is released. A peer
    // that has read its answer and closes sees no reset.
    void closeAfterSend(int lingerMs);
    // Shuts the write side only: the peer reads what was sent, then the end.
    void endWrites();

    // For another thread than the one using the connection (the caller keeps
    // the connection from being closed meanwhile): interruptRead wakes a
    // wait for a message, which then reports the peer closed (messages
    // already there are still read); writes still go out. interruptAll
    // also ends a write that waits for room.
    void interruptRead();
    void interruptAll();

private:
    friend class PipeServer;
    friend class PipeClient;
    explicit PipeConnection(int fd);
    void readPeer();

    int fd_ = -1;
    PeerIdentity peer_;
};

} // namespace platform
