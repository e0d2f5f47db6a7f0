#include "platform/fs/StoreLock.h"

#include "platform/fs/EntryHold.h"

#include "platform/Clock.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/Paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

thread_local StoreWorkScope *t_scope = nullptr;

// How often a writer tries again when the lock file was replaced under it.
constexpr int kLockRounds = 8;

// How long a read waits for a store's lock before it reads without it: not
// at all, so that no holder of a lock (a long write of another process) holds
// up a thread that only reads, the service's accept thread among them.
constexpr std::int64_t kReadLockWaitMs = 0;

constexpr char kLockFolderName[] = ".locks";

// Why the open lock file may not be used ("" when it may); `replaced` is set
// when it has no name any more.
std::string lockFileProblem(int fd, bool &replaced)
{
    replaced = false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return "it cannot be examined";
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to uid " + std::to_string(st.st_uid);
    }
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return std::string("other users may open it (mode ") + mode + ")";
    }
    if (st.st_nlink > 1) {
        return "it has other names (hard links)";
    }
    replaced = st.st_nlink == 0;
    return std::string();
}

// Opens the lock folder of a store: with `make`, creates it (0700) when
// missing and takes group and other rights from one of this user's (its lock
// files are checked one by one). -1 with `why` set when it is not this
// user's folder, with `why` empty when it cannot be opened (errno says why).
int openLockFolder(const std::string &folder, bool make, std::string &why)
{
    why.clear();
    if (make && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ELOOP || error == ENOTDIR) {
            why = ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "it is a symbolic link"
                                                                            : "it is not a folder";
        } else if (::lstat(folder.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
            // Another user's private folder cannot even be opened: refused
            // as any other lock folder of someone else's, not a bare failure.
            why = "it belongs to uid " + std::to_string(st.st_uid);
        }
        errno = error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        why = "it belongs to uid " + std::to_string(st.st_uid);
    } else if (make && (st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        why = "its rights cannot be made private";
    }
    if (!why.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The process that holds an flock on the file open at `fd`, from
// /proc/locks; 0 when none is found.
long lockHolder(int fd)
{
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) != 0 || readWholeFile("/proc/locks", text, 4u << 20) != kOk) {
        return 0;
    }
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::size_t at = text.find(id);
    while (at != std::string::npos) {
        const std::size_t lineStart = text.rfind('\n', at) + 1; // npos + 1 == 0
        const std::string line = text.substr(lineStart, at - lineStart);
        const std::size_t pidAt = line.find_last_of(' ');
        if (line.find("FLOCK") != std::string::npos && line.find("->") == std::string::npos && pidAt != std::string::npos) {
            const long pid = std::strtol(line.c_str() + pidAt + 1, nullptr, 10);
            if (pid > 0 && pid != long(::getpid())) {
                return pid;
            }
        }
        at = text.find(id, at + 1);
    }
    return 0;
}

} // namespace

StoreWorkScope::StoreWorkScope(std::int64_t deadlineMs, std::function<Error()> approve,
                               const std::atomic<bool> *stop)
    : deadlineMs_(deadlineMs), approve_(std::move(approve)), stop_(stop), outer_(t_scope)
{
    t_scope = this;
}

StoreWorkScope::~StoreWorkScope()
{
    t_scope = outer_;
}

bool storeDeadlinePassed()
{
    StoreWorkScope *scope = t_scope;
    if (!scope || scope->deadlineMs_ <= 0 || monotonicMs() < scope->deadlineMs_) {
        return false;
    }
    scope->timedOut_ = true;
    return true;
}

bool storeWorkStopped()
{
    StoreWorkScope *scope = t_scope;
    if (!scope || !scope->stop_ || !scope->stop_->load()) {
        return false;
    }
    scope->stopped_ = true;
    return true;
}

Error approveStoreChange()
{
    StoreWorkScope *scope = t_scope;
    if (!scope) {
        return kOk;
    }
    if (!scope->asked_ && storeWorkStopped()) {
        return kShutdownInProgress;
    }
    if (storeDeadlinePassed()) {
        return kTimeout;
    }
    if (!scope->asked_) {
        scope->asked_ = true;
        scope->approval_ = scope->approve_ ? scope->approve_() : kOk;
    }
    return scope->approval_;
}

StoreLock::~StoreLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    leaveTurn();
}

namespace {

// The signal that wakes a thread blocked in flock to look at its deadline
// and its stop; its handler does nothing and does not restart the call.
int wakeSignal()
{
    static const int signal = [] {
        const int chosen = SIGRTMAX - 3;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        ::sigaction(chosen, &action, nullptr);
        return chosen;
    }();
    return signal;
}

// Takes an flock (`how`) on `fd`, waiting until `deadline` (monotonicMs) at
// most: kTimeout then, kShutdownInProgress once the scope's stop is set. The
// wait blocks in the kernel, so the lock is handed over in turn when its
// holder lets go (a writer that polled would be passed over by one that
// takes it again at once); a timer of this thread's wakes it every 10 ms.
Error waitForFlock(int fd, int how, std::int64_t deadline)
{
    if (flockOnce(fd, how | LOCK_NB) == 0) {
        return kOk;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        return lastError();
    }
    const int signal = wakeSignal();
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event._sigev_un._tid = ::gettid();
    timer_t timer {};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        return lastError();
    }
    itimerspec tick {};
    tick.it_interval.tv_nsec = 10 * 1000 * 1000;
    tick.it_value.tv_nsec = 10 * 1000 * 1000;
    ::timer_settime(timer, 0, &tick, nullptr);
    sigset_t wake;
    sigset_t before;
    sigemptyset(&wake);
    sigaddset(&wake, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &before);
    Error result = kTimeout;
    for (;;) {
        if (storeWorkStopped()) {
            result = kShutdownInProgress;
            break;
        }
        if (monotonicMs() >= deadline) {
            // A last try: a lock let go right at the deadline is taken.
            result = flockOnce(fd, how | LOCK_NB) == 0 ? kOk : kTimeout;
            break;
        }
        if (flockOnce(fd, how) == 0) {
            result = kOk;
            break;
        }
        if (errno != EINTR) {
            result = lastError();
            break;
        }
    }
    ::timer_delete(timer);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result;
}

} // namespace

std::string storeLockPath(const std::string &store)
{
    return joinPath(joinPath(parentPath(store), kLockFolderName), fileNamePart(store) + ".lock");
}

Error StoreLock::take(int how, int waitMs, const char *what, const std::string &store)
{
    // Bounded always: by `waitMs`, else by the scope's deadline.
    const bool byScope = waitMs < 0 && t_scope && t_scope->deadlineMs() > 0;
    const int ownWait = waitMs >= 0 ? waitMs : kStoreLockWaitMs;
    const std::int64_t deadline = byScope ? t_scope->deadlineMs() : monotonicMs() + ownWait;
    const Error got = waitForFlock(fd_, how, deadline);
    if (got == kOk) {
        held_ = true;
        return kOk;
    }
    if (got == kShutdownInProgress || got != kTimeout) {
        return got;
    }
    if (byScope) {
        storeDeadlinePassed(); // marks the scope; its caller is told that it timed out
        return kTimeout;
    }
    if (how != LOCK_EX) {
        return kTimeout;
    }
    const long holder = lockHolder(fd_);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", ownWait / 1000.0);
    return refuseStoreChange(kTimeout, std::string(what) + ": " + store + " was not changed: another writer" +
                                           (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                                           " held its lock " + storeLockPath(store) + " for more than " + seconds +
                                           " s");
}

namespace {

// The writers of this process waiting for one store's lock, first come
// first served: only the first of them tries the lock file, so no writer is
// passed over again and again by others polling the same lock.
struct TurnQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<const StoreLock *> waiting; // the first holds the turn
};

TurnQueue &turnQueueFor(const std::string &lockPath)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TurnQueue>> queues; // a few stores; never shrinks
    std::lock_guard<std::mutex> guard(mutex);
    std::unique_ptr<TurnQueue> &queue = queues[lockPath];
    if (!queue) {
        queue = std::make_unique<TurnQueue>();
    }
    return *queue;
}

// True when `fd` is the file at `path` now (not one renamed away meanwhile).
bool stillAtName(int fd, const std::string &path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

Error StoreLock::waitForTurn(const std::string &lockPath, int waitMs)
{
    TurnQueue &queue = turnQueueFor(lockPath);
    std::int64_t deadline = 0;
    if (waitMs >= 0) {
        deadline = monotonicMs() + waitMs;
    } else if (t_scope && t_scope->deadlineMs() > 0) {
        deadline = t_scope->deadlineMs();
    }
    std::unique_lock<std::mutex> lock(queue.mutex);
    queue.waiting.push_back(this);
    for (;;) {
        if (queue.waiting.front() == this) {
            turn_ = &queue;
            return kOk;
        }
        Error why = kOk;
        if (storeWorkStopped()) {
            why = kShutdownInProgress;
        } else if (deadline > 0 && monotonicMs() >= deadline) {
            if (waitMs < 0) {
                storeDeadlinePassed(); // marks the scope
            }
            why = kTimeout;
        }
        if (why != kOk) {
            queue.waiting.remove(this);
            queue.changed.notify_all();
            return why;
        }
        queue.changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

int StoreLock::waiting(const std::string &store)
{
    TurnQueue &queue = turnQueueFor(storeLockPath(store));
    std::lock_guard<std::mutex> lock(queue.mutex);
    return int(queue.waiting.size());
}

void StoreLock::leaveTurn()
{
    if (!turn_) {
        return;
    }
    TurnQueue *queue = static_cast<TurnQueue *>(turn_);
    turn_ = nullptr;
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->waiting.remove(this);
    queue->changed.notify_all();
}

Error StoreLock::lockExclusive(const std::string &store, const char *what, int waitMs)
{
    // The writers of this process take the lock in the order they came.
    const std::int64_t begun = monotonicMs();
    if (waitMs < 0 && !(t_scope && t_scope->deadlineMs() > 0)) {
        waitMs = kStoreLockWaitMs; // no wait is without a bound
    }
    const Error turn = waitForTurn(storeLockPath(store), waitMs);
    if (turn == kTimeout && waitMs >= 0) {
        return refuseStoreChange(kTimeout, std::string(what) + ": " + store + " was not changed: the writers of "
                                           "this process before it held its lock for more than " +
                                           std::to_string(waitMs) + " ms");
    }
    if (turn != kOk) {
        return turn;
    }
    const int left = waitMs < 0 ? waitMs : int(std::max<std::int64_t>(0, begun + waitMs - monotonicMs()));
    const Error err = lockFile(store, what, left);
    if (err != kOk) {
        leaveTurn();
    }
    return err;
}

Error StoreLock::lockFile(const std::string &store, const char *what, int waitMs)
{
    const std::string lockPath = storeLockPath(store);
    const std::string folder = parentPath(lockPath);
    const std::string notOurs = std::string(what) + ": ";
    const std::string leftAlone = "); it was left as it is and nothing was changed";
    // Rounds: a lock taken on a file that is not at the name any more is let
    // go and taken on the file there now.
    for (int round = 0;; ++round) {
        std::string why;
        const int dirFd = openLockFolder(folder, true, why);
        if (dirFd < 0) {
            const int error = errno;
            if (!why.empty()) {
                return refuseForeignStoreFile(notOurs + folder + " is not a lock folder of this program (" + why +
                                              leftAlone);
            }
            if (error == ENOENT || error == ENOTDIR) {
                return lastError(); // no store's folder: nothing to lock
            }
            // The store's folder cannot be written (another user's private
            // folder, say): its error, with a notice that says where and why.
            const std::string storeFolder = parentPath(store);
            const std::string owner = ownedByAnotherUser(storeFolder);
            errno = error;
            const Error code = lastError();
            return refuseStoreChange(code, notOurs + store + " was not changed: its lock folder " + folder +
                                               " cannot be made or opened (" +
                                               (owner.empty() ? std::string(std::strerror(error))
                                                              : "the store's folder " + storeFolder + " " +
                                                                    owner.substr(3)) +
                                               ")");
        }
        // Never a link's target, never waited on (a pipe there). Open for
        // writing where it may be: a file system that makes flock a lock on
        // the whole file (NFS) takes an exclusive one only on such a
        // descriptor; a lock file this user may only read is locked as it is.
        const std::string lockName = fileNamePart(lockPath);
        const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        fd_ = ::openat(dirFd, lockName.c_str(), O_RDWR | flags, 0600);
        if (fd_ < 0 && errno == EACCES) {
            fd_ = ::openat(dirFd, lockName.c_str(), O_RDONLY | flags, 0600);
        }
        const int error = errno;
        ::close(dirFd);
        if (fd_ < 0) {
            if (error == ELOOP || error == EISDIR) {
                return refuseForeignStoreFile(notOurs + lockPath + " is not a lock file of this program (" +
                                              (error == ELOOP ? "it is a symbolic link" : "it is not a regular file") +
                                              leftAlone);
            }
            struct stat st {};
            if (error == EACCES && ::lstat(lockPath.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
                // Another user's private file (left from when the folder was open to others).
                return refuseForeignStoreFile(notOurs + lockPath + " is not a lock file of this program (it belongs "
                                              "to uid " + std::to_string(st.st_uid) + leftAlone);
            }
            errno = error;
            return lastError();
        }
        bool replaced = false;
        why = lockFileProblem(fd_, replaced);
        if (!why.empty()) {
            ::close(fd_);
            fd_ = -1;
            return refuseForeignStoreFile(notOurs + lockPath + " is not a lock file of this program (" + why +
                                          leftAlone);
        }
        const Error err = replaced ? kOk : take(LOCK_EX, waitMs, what, store);
        if (err != kOk || (!replaced && stillAtName(fd_, lockPath))) {
            return err;
        }
        ::close(fd_);
        fd_ = -1;
        held_ = false;
        if (round >= kLockRounds) {
            return kBusy;
        }
    }
}

void StoreLock::lockShared(const std::string &store)
{
    const std::string lockPath = storeLockPath(store);
    std::string why;
    const int dirFd = openLockFolder(parentPath(lockPath), false, why);
    if (dirFd < 0) {
        return;
    }
    fd_ = ::openat(dirFd, fileNamePart(lockPath).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dirFd);
    if (fd_ < 0) {
        return;
    }
    bool replaced = false;
    if (!lockFileProblem(fd_, replaced).empty() || replaced) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // A writer replaces the store by a rename, so a read without the lock
    // still sees a whole file: a holder that keeps the lock (another
    // process, a stuck writer) holds up no read for long.
    std::int64_t waitMs = kReadLockWaitMs;
    if (t_scope && t_scope->deadlineMs() > 0) {
        waitMs = std::max<std::int64_t>(0, std::min<std::int64_t>(waitMs, t_scope->deadlineMs() - monotonicMs()));
    }
    take(LOCK_SH, int(waitMs), "", store);
}

} // namespace platform
