#pragma once
// Writing to a file descriptor without losing partial writes. Async-signal-safe.
#include <cstddef>

namespace platform {

// Writes every byte, resuming after partial writes and interruptions; false on an error.
bool writeAllToFd(int fd, const void *data, std::size_t len);

} // namespace platform
