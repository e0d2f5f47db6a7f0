#pragma once
// Polls a condition for up to a minute (thread tests).
#include <chrono>
#include <functional>
#include <thread>

namespace coretest {

inline void waitUntil(const std::function<bool()> &done)
{
    for (int i = 0; i < 30000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace coretest
