/*
 * Owns one connected socket and turns its system calls into message reads and writes with the
 * project's error codes. A descriptor of -1 marks a connection that is closed or was moved from,
 * and the methods check for it before touching the socket. Calls interrupted by a signal are
 * repeated. The peer's identity is kept beside the descriptor and moves with it.
 */
#include "platform/pipe/PipeConnection.h"

#include "platform/Clock.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/process/Process.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace platform {

PipeConnection::PipeConnection(int fd)
    : fd_(fd)
{
}

PipeConnection::~PipeConnection()
{
    close();
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
PipeConnection::PipeConnection(PipeConnection &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , peer_(std::move(other.peer_))
{
}

PipeConnection &PipeConnection::operator=(PipeConnection &&other) noexcept
{
    if (this != &other) {
        // The descriptor held so far must be released before it is overwritten, or it would leak.
        close();
        fd_ = std::exchange(other.fd_, -1);
        peer_ = std::move(other.peer_);
    }
    return *this;
}

void PipeConnection::close()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // Makes a second close(), such as the destructor's, do nothing.
        fd_ = -1;
    }
}

void PipeConnection::endWrites()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_WR);
    }
}

void PipeConnection::closeAfterSend(int lingerMs)
{
    if (fd_ < 0) {
        return;
    }
    endWrites();
    // One deadline covers all rounds: with a linger of 500 ms, a message taken after 200 ms leaves
    // 300 ms for the next wait.
    const std::int64_t end = monotonicMs() + (lingerMs > 0 ? lingerMs : 0);
    // A peer that keeps sending holds the connection no longer than its
    // linger and a few messages more.
    for (int taken = 0; taken < 64; ++taken) {
        const std::int64_t left = end - monotonicMs();
        std::size_t available = 0;
        // Once the deadline has passed the wait becomes 0, which still finds messages already
        // queued.
        if (waitForMessage(left > 0 ? int(left) : 0, available) != kOk) {
            break; // the peer has closed, or its time is up
        }
        // A small buffer is enough because the rest of a longer message is dropped with it;
        // kMoreData therefore counts as progress below.
        char sink[256];
        std::size_t got = 0;
        const Error err = readMessage(sink, sizeof sink, got);
        if (err != kOk && err != kMoreData) {
            break;
        }
    }
    close();
}

void PipeConnection::interruptRead()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RD);
    }
}

void PipeConnection::interruptAll()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

void PipeConnection::readPeer()
{
    // Resetting first means a failed query leaves an unknown peer, not the details of an earlier
    // one.
    peer_ = PeerIdentity();
    ucred cred {};
    socklen_t len = sizeof(cred);
    if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
        return;
    }
    peer_.known = true;
    peer_.pid = std::uint32_t(cred.pid);
    peer_.uid = std::uint32_t(cred.uid);
    peer_.gid = std::uint32_t(cred.gid);
    if (cred.pid > 0) {
        peer_.programPath = executablePathOf(cred.pid);
    }
}

Error PipeConnection::writeMessage(const void *data, std::size_t size, std::size_t &written)
{
    written = 0;
    if (fd_ < 0) {
        return kErrorBadPipe;
    }
    ssize_t n;
    do {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the
        // process by default, instead of giving EPIPE.
        n = ::send(fd_, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return kTimeout; // the write time-out passed
        }
        return errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN ? kErrorBrokenPipe : fromErrno(errno);
    }
    written = std::size_t(n);
    return kOk;
}

Error PipeConnection::setWriteTimeout(int timeoutMs)
{
    if (fd_ < 0) {
        return kErrorBadPipe;
    }
    // An all-zero value means no limit to the kernel; 2500 ms becomes 2 s and 500000 microseconds.
    timeval tv {};
    if (timeoutMs > 0) {
        tv.tv_sec = timeoutMs / 1000;
        tv.tv_usec = (timeoutMs % 1000) * 1000;
    }
    return ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) == 0 ? kOk : fromErrno(errno);
}

Error PipeConnection::waitForMessage(int timeoutMs, std::size_t &available)
{
    available = 0;
    if (fd_ < 0) {
        return kErrorBadPipe;
    }
    pollfd p {fd_, POLLIN | POLLRDHUP, 0};
    int rc;
    do {
        // poll() takes a negative time-out as waiting forever, so it is turned into a single look.
        rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        return fromErrno(errno);
    }
    if (rc == 0) {
        return kTimeout;
    }
    int queued = 0;
    if (::ioctl(fd_, FIONREAD, &queued) != 0) {
        return kErrorBrokenPipe;
    }
    // Queued bytes are checked before the hang-up flags, so data sent just before the peer closed
    // is still reported.
    if (queued > 0) {
        available = std::size_t(queued);
        return kOk;
    }
    if (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) {
        return kErrorBrokenPipe;
    }
    return (p.revents & POLLIN) ? kOk : kTimeout; // POLLIN with nothing queued: an empty message
}

Error PipeConnection::readMessage(void *buffer, std::size_t capacity, std::size_t &received)
{
    received = 0;
    if (fd_ < 0) {
        return kErrorBadPipe;
    }
    iovec iov {buffer, capacity};
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n;
    do {
        n = ::recvmsg(fd_, &msg, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == ECONNRESET) {
        // A peer that closed without reading what it was sent makes the
        // socket report a reset before the messages it had sent first
        // (a reply, say): those are still there to read.
        do {
            // MSG_DONTWAIT keeps this second attempt from blocking when nothing is queued.
            n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // The retry may have set another error, such as EAGAIN; putting the reset back makes
            // the result below kErrorBrokenPipe.
            errno = ECONNRESET;
        }
    }
    if (n < 0) {
        return errno == ECONNRESET || errno == ENOTCONN || errno == EAGAIN ? kErrorBrokenPipe : fromErrno(errno);
    }
    received = std::size_t(n);
    // With a capacity of 4 and a message of 10 bytes, `received` is 4 and the other 6 bytes are
    // gone, so a second read cannot fetch them.
    if (msg.msg_flags & MSG_TRUNC) {
        return kMoreData;
    }
    return kOk;
}

} // namespace platform
