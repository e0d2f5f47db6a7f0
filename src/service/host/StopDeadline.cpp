#include "service/host/StopDeadline.h"

#include "service/SvcLog.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

void EndServiceProcess(const char *why)
{
    ::alarm(2); // a log write that hangs does not keep the process
    WriteSvcLog(kSvcLogWarn, "%s，结束进程", why);
    std::_Exit(0);
}

StopDeadline::StopDeadline(int boundMs, std::function<void()> end)
{
    if (!end) {
        end = [] { EndServiceProcess("服务未能在限时内停止"); };
    }
    try {
        thread_ = std::thread([this, boundMs, end] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return over_; })) {
                lock.unlock();
                end();
            }
        });
    } catch (const std::system_error &) {
        // Without its thread the stop runs unbounded, as it would anyway.
    }
}

StopDeadline::~StopDeadline()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        over_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}
