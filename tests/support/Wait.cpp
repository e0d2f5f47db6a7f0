#include "support/Wait.h"

#include <chrono>
#include <thread>

namespace dvtest {

bool waitSleeping(const std::function<bool()> &done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // `done` is asked once per round: a condition may consume what it saw
    // (reaping a child, say).
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace dvtest
