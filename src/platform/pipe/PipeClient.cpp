#include "platform/pipe/PipeClient.h"

#include "platform/Clock.h"
#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeSocket.h"

#include <cerrno>
#include <sys/socket.h>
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
    const int fd = pipesocket::openSocket(true);
    if (fd < 0) {
        return fromErrno(errno);
    }
    const std::int64_t start = monotonicMs();
    for (;;) {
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
        // Every slot is busy: wait for one, like waiting for a free pipe instance.
        if (monotonicMs() - start >= std::int64_t(timeoutMs < 0 ? 0 : timeoutMs)) {
            ::close(fd);
            return kTimeout;
        }
        ::usleep(10 * 1000);
    }
    pipesocket::setBlocking(fd);
    pipesocket::raiseSendBuffer(fd);
    out = PipeConnection(fd);
    out.readPeer();
    return kOk;
}

} // namespace platform
