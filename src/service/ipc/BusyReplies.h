#pragma once
// Connections the service turns away (every slot busy, or a program it does
// not serve), kept a moment before the close: the answer is written at once
// and the write side shut, so the client reads the answer and then the end;
// then the client's request is taken off the connection when it comes
// (closing over an unread request makes the kernel report a reset to the
// client), and the connection is closed then, or when its time is up. One
// thread looks after all of them, so a flood of refused connects costs no
// thread each and holds up no one.
#include "platform/pipe/PipeConnection.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BusyReplies {
public:
    explicit BusyReplies(std::size_t capacity = 256);
    ~BusyReplies();
    BusyReplies(const BusyReplies &) = delete;
    BusyReplies &operator=(const BusyReplies &) = delete;

    // Writes `payload` (the busy reply when empty; a write that cannot
    // block: a fresh connection's buffer takes it), shuts the write side and
    // keeps the connection up to `waitMs` for the client's request. When
    // `capacity` connections are kept already, or the thread could not
    // start, the connection is closed at once after the reply.
    void reply(platform::PipeConnection &pipe, int waitMs, const std::string &payload = std::string());

    // Closes every kept connection and ends the thread.
    void stop();

private:
    struct Kept {
        platform::PipeConnection pipe;
        std::int64_t deadline = 0;
    };
    void run();

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Kept> kept_;   // waiting for the next sweep
    std::size_t count_ = 0;    // kept in all, swept ones included
    bool stopping_ = false;
    bool started_ = false;
    std::thread thread_;
};

// Sends the busy reply (or `payload`) on `pipe` and closes it: the write side
// is shut after the reply, and the client's messages are taken off until it
// closes, for up to `waitMs` (0: only those there already).
void SendBusyAndClose(platform::PipeConnection &pipe, int waitMs, const std::string &payload = std::string());
