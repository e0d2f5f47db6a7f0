/*
 * Listens on a Unix socket and hands out each client as a PipeConnection. listen() prepares the
 * folder, clears a stale socket and binds, and fills the members only after the last step has
 * succeeded, so a failure leaves the object closed and free to try again. accept() polls the
 * listening socket together with an eventfd, which interrupt() writes to from another thread.
 * close() closes both descriptors, so a thread inside accept() has to be interrupted and to have
 * returned before it is called.
 */
#include "platform/pipe/PipeServer.h"

#include "platform/fs/Paths.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeSocket.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Creates the pipe folder when it is missing: readable and searchable by
// everyone (clients of any user reach the socket), writable by its owner only.
Error preparePipeFolder(const std::string &folder)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place is refused even when
    // it leads to a directory.
    if (::lstat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? kOk : kPathNotFound;
    }
    const std::string parent = parentPath(folder);
    if (!parent.empty() && !makeDirs(parent)) {
        return kPathNotFound;
    }
    // Another process may create the folder after the lstat above; EEXIST is therefore accepted,
    // and the last check makes sure that what is there is a directory.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return fromErrno(errno);
    }
    ::chmod(folder.c_str(), 0755); // mkdir's mode went through the umask
    return isDirectory(folder) ? kOk : kPathNotFound;
}

// What sits at the socket path: nothing, a live server, or a stale socket
// that was removed. Anything else is refused.
Error clearSocketPath(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? kOk : fromErrno(errno);
    }
    if (!S_ISSOCK(st.st_mode)) {
        return kAlreadyExists;
    }
    // The probe is non-blocking so that a server with a full queue answers EAGAIN at once instead
    // of holding up this call.
    const int probe = pipesocket::openSocket(true);
    if (probe < 0) {
        return fromErrno(errno);
    }
    sockaddr_un addr {};
    unsigned len = 0;
    pipesocket::makeAddress(path, &addr, len);
    const int rc = ::connect(probe, reinterpret_cast<sockaddr *>(&addr), len);
    // Kept before close(), which may change errno.
    const int err = errno;
    ::close(probe);
    if (rc == 0 || err == EAGAIN) {
        return kAlreadyExists; // a server answers (or is busy): it owns the name
    }
    // A refused connection means that the socket file has no listener behind it; only then is it
    // removed. After other errors the file stays.
    if (err != ECONNREFUSED) {
        return fromErrno(err);
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return fromErrno(errno);
    }
    return kOk;
}

} // namespace

PipeServer::~PipeServer()
{
    close();
}

Error PipeServer::listen(const std::string &pipeName, int backlog)
{
    if (listenFd_ >= 0) {
        return kAlreadyExists;
    }
    std::string path;
    Error err = pipeSocketPath(pipeName, path);
    if (err != kOk) {
        return err;
    }
    err = preparePipeFolder(parentPath(path));
    if (err != kOk) {
        return err;
    }
    err = clearSocketPath(path);
    if (err != kOk) {
        return err;
    }
    const int fd = pipesocket::openSocket(true); // accept() never blocks past poll()
    if (fd < 0) {
        return fromErrno(errno);
    }
    sockaddr_un addr {};
    unsigned len = 0;
    pipesocket::makeAddress(path, &addr, len);
    // bind() creates the socket file. If another server took the name after the path was cleared,
    // this fails with EADDRINUSE and the caller gets the same answer as for a live server.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        const int e = errno;
        ::close(fd);
        return e == EADDRINUSE ? kAlreadyExists : fromErrno(e);
    }
    struct stat st {};
    // Connecting needs write permission on the socket file, and bind() made it under the umask, so
    // the mode is widened before listening starts. The stat result identifies our file for
    // close().
    if (::chmod(path.c_str(), 0666) != 0 || ::stat(path.c_str(), &st) != 0 || ::listen(fd, backlog > 0 ? backlog : SOMAXCONN) != 0) {
        const int e = errno;
        ::unlink(path.c_str());
        ::close(fd);
        return fromErrno(e);
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int e = errno;
        ::unlink(path.c_str());
        ::close(fd);
        return fromErrno(e);
    }
    listenFd_ = fd;
    wakeFd_ = wake;
    path_ = path;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return kOk;
}

Error PipeServer::accept(PipeConnection &out, int timeoutMs)
{
    out.close();
    if (listenFd_ < 0) {
        return kErrorBadPipe;
    }
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (;;) {
        const int rc = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc < 0) {
            return fromErrno(errno);
        }
        if (rc == 0) {
            return kTimeout;
        }
        // The eventfd is looked at first, so a stop wins over a client that is already waiting. It
        // is never read, so it stays readable and later calls are aborted too, until close() and a
        // new listen() replace it.
        if (fds[0].revents) {
            return kErrorOperationAborted;
        }
        // On Linux the new descriptor does not inherit the listener's non-blocking mode, so the
        // connection starts out blocking.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // The client can vanish between poll() and accept4(); that is no error of the server,
            // and the wait goes on.
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) {
                continue;
            }
            return fromErrno(errno);
        }
        pipesocket::raiseSendBuffer(fd);
        out = PipeConnection(fd);
        out.readPeer();
        return kOk;
    }
}

void PipeServer::interrupt()
{
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof(one));
    }
}

void PipeServer::close()
{
    if (listenFd_ < 0) {
        return;
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
        ::unlink(path_.c_str()); // only the socket we made, never a successor's
    }
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = -1;
    wakeFd_ = -1;
    path_.clear();
}

} // namespace platform
