/*
 * Calls write on the rest of the buffer until none is left.
 */
#include "platform/fs/FdIo.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

bool writeAllToFd(int fd, const void *data, std::size_t len)
{
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        const ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero fails too: len would not shrink, and the loop might never end.
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= std::size_t(n);
    }
    return true;
}

} // namespace platform
