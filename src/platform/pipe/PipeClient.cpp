#include "platform/pipe/PipeClient.h"

#include "platform/Clock.h"
#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeSocket.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

Error PipeClient::connect(const std::string &pipeName, int timeoutMs, PipeConnection &out)
{
    out.close();
    std::string path;
    Error err = clientPipeSocketPath(pipeName, path);
    if (err != kOk) {
        return err;
    }
    sockaddr_un addr {};
    unsigned len = 0;
    pipesocket::makeAddress(path, &addr, len);
    // A connect with a wait blocks in the kernel, which wakes it as soon as
    // the server takes a waiting connection: a client polling for room
    // instead would lose that room to a peer that connects in a tight loop.
    const int fd = pipesocket::openSocket(timeoutMs <= 0);
    if (fd < 0) {
        return fromErrno(errno);
    }
    const std::int64_t start = monotonicMs();
    for (;;) {
        if (timeoutMs > 0) {
            const std::int64_t left = std::int64_t(timeoutMs) - (monotonicMs() - start);
            if (left <= 0) {
                ::close(fd);
                return kTimeout;
            }
            timeval tv {};
            tv.tv_sec = time_t(left / 1000);
            tv.tv_usec = suseconds_t((left % 1000) * 1000);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        }
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0) {
            break;
        }
        const int e = errno;
        if (e == EINTR) {
            continue;
        }
        if (e != EAGAIN) {
            ::close(fd);
            return e == ECONNREFUSED ? kFileNotFound : fromErrno(e);
        }
        // Every slot stayed busy for the whole wait (or there was no wait).
        if (timeoutMs <= 0 || monotonicMs() - start >= std::int64_t(timeoutMs)) {
            ::close(fd);
            return kTimeout;
        }
    }
    if (timeoutMs > 0) {
        timeval none {};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof(none)); // writes set their own bound
    }
    pipesocket::setBlocking(fd);
    pipesocket::raiseSendBuffer(fd);
    out = PipeConnection(fd);
    out.readPeer();
    return kOk;
}

} // namespace platform
