/*
 * Counts milliseconds from steady_clock's unspecified epoch, so only differences between readings
 * mean anything.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

std::int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace platform
