#include "platform/pipe/PipeSocket.h"

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform {
namespace pipesocket {

int openSocket(bool nonBlocking)
{
    return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

bool makeAddress(const std::string &path, void *addr, unsigned &addrLen)
{
    sockaddr_un *un = static_cast<sockaddr_un *>(addr);
    std::memset(un, 0, sizeof(*un));
    un->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(un->sun_path)) {
        return false;
    }
    std::memcpy(un->sun_path, path.data(), path.size());
    addrLen = unsigned(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

void raiseSendBuffer(int fd)
{
    // The kernel doubles the value and caps it at net.core.wmem_max; even the
    // default cap leaves room for one whole message.
    int size = int(kMaxMessageBytes + 4096);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
}

void setBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

} // namespace pipesocket
} // namespace platform
