#include "service/ipc/BusyReplies.h"

#include "platform/Clock.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"

#include <chrono>
#include <system_error>

namespace {

constexpr int kSweepMs = 5;

// Takes the client's request off the connection when it is there; true when
// the connection is done with (request taken, or the client gone).
bool requestTaken(platform::PipeConnection &pipe)
{
    std::size_t available = 0;
    const platform::Error err = pipe.waitForMessage(0, available);
    if (err == platform::kOk) {
        char sink[64];
        std::size_t got = 0;
        pipe.readMessage(sink, sizeof sink, got);
        return true;
    }
    return err != platform::kTimeout;
}

// Writes the answer and shuts the write side: the client reads the answer,
// then the end, even when it writes its request after the close.
void writeAnswer(platform::PipeConnection &pipe, int writeTimeoutMs, const std::string &payload)
{
    pipe.setWriteTimeout(writeTimeoutMs);
    writeServiceFrame(&pipe, payload.empty() ? MakeBusyReply() : payload);
    pipe.endWrites();
}

} // namespace

void SendBusyAndClose(platform::PipeConnection &pipe, int waitMs, const std::string &payload)
{
    writeAnswer(pipe, waitMs > 0 ? 200 : 1, payload);
    pipe.closeAfterSend(waitMs);
}

BusyReplies::BusyReplies(std::size_t capacity)
    : capacity_(capacity)
{
}

BusyReplies::~BusyReplies()
{
    stop();
}

void BusyReplies::reply(platform::PipeConnection &pipe, int waitMs, const std::string &payload)
{
    writeAnswer(pipe, 1, payload);
    if (requestTaken(pipe)) {
        pipe.close();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_ && count_ < capacity_) {
            if (!started_) {
                try {
                    thread_ = std::thread(&BusyReplies::run, this);
                    started_ = true;
                } catch (const std::system_error &) {
                }
            }
            if (started_) {
                kept_.push_back(Kept {std::move(pipe), platform::monotonicMs() + waitMs});
                ++count_;
                wake_.notify_one();
                return;
            }
        }
    }
    pipe.close();
}

void BusyReplies::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (kept_.empty()) {
            wake_.wait(lock, [this] { return stopping_ || !kept_.empty(); });
            continue;
        }
        // The connections are looked at outside the lock; new ones wait
        // for the next sweep.
        std::vector<Kept> sweep;
        sweep.swap(kept_);
        lock.unlock();
        const std::int64_t now = platform::monotonicMs();
        std::vector<Kept> still;
        std::size_t closed = 0;
        for (Kept &k : sweep) {
            if (requestTaken(k.pipe) || now >= k.deadline) {
                k.pipe.close();
                ++closed;
            } else {
                still.push_back(std::move(k));
            }
        }
        lock.lock();
        count_ -= closed;
        for (Kept &k : still) {
            kept_.push_back(std::move(k));
        }
        wake_.wait_for(lock, std::chrono::milliseconds(kSweepMs), [this] { return stopping_; });
    }
    for (Kept &k : kept_) {
        k.pipe.close();
    }
    kept_.clear();
    count_ = 0;
}

void BusyReplies::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}
