#pragma once
#include <cstdint>

namespace platform {

// Milliseconds from a monotonic clock (not wall time).
std::int64_t monotonicMs();

} // namespace platform
