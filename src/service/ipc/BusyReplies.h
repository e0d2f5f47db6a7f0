#pragma once
// Connections told that the service is busy, kept a moment before the close:
// the busy reply is written at once, then the client's request is taken off
// the connection when it comes (closing over an unread request makes the
// kernel report a reset to the client before the reply), and the connection
// is closed then, or when its time is up. One thread looks after all of them,
// so a flood of refused connects costs no thread each and holds up no one.
#include "platform/pipe/PipeConnection.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class BusyReplies {
public:
    explicit BusyReplies(std::size_t capacity = 256);
    ~BusyReplies();
    BusyReplies(const BusyReplies &) = delete;
    BusyReplies &operator=(const BusyReplies &) = delete;

    // Writes the busy reply (a write that cannot block: a fresh connection's
    // buffer takes it) and keeps the connection up to `waitMs` for the
    // client's request. When `capacity` connections are kept already, or the
    // thread could not start, the connection is closed at once after the reply.
    void reply(platform::PipeConnection &pipe, int waitMs);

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

// Sends the busy reply on `pipe` and closes it: the request is waited for up
// to `waitMs` (0: only one that is there already) and taken off first.
void SendBusyAndClose(platform::PipeConnection &pipe, int waitMs);
