#include "platform/fs/StoreLock.h"

#include "platform/Clock.h"
#include "platform/fs/OwnStoreFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Why the open lock file may not be used; "" when it may.
std::string lockFileProblem(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return "it cannot be examined";
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    if (!storesKeepToOwnFiles()) {
        return std::string();
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to uid " + std::to_string(st.st_uid);
    }
    if (st.st_nlink != 1) {
        return "it has other names (hard links)";
    }
    return std::string();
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

Error StoreLock::take(int how, int waitMs)
{
    std::int64_t deadline = 0;
    if (waitMs >= 0) {
        deadline = monotonicMs() + waitMs;
    } else if (t_scope && t_scope->deadlineMs() > 0) {
        deadline = t_scope->deadlineMs();
    }
    if (storeWorkStopped()) {
        return kShutdownInProgress;
    }
    const bool stoppable = t_scope && t_scope->stoppable();
    if (deadline == 0 && !stoppable) {
        while (::flock(fd_, how) != 0) {
            if (errno != EINTR) {
                return lastError();
            }
        }
        held_ = true;
        return kOk;
    }
    for (;;) {
        if (::flock(fd_, how | LOCK_NB) == 0) {
            held_ = true;
            return kOk;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return lastError();
        }
        if (storeWorkStopped()) {
            return kShutdownInProgress;
        }
        const std::int64_t left = deadline == 0 ? 10 : deadline - monotonicMs();
        if (left <= 0) {
            if (waitMs < 0) {
                storeDeadlinePassed(); // marks the scope
            }
            return kTimeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(left, 10)));
    }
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

// Puts a new private lock file (0600) at `lockPath` in place of the one
// there: whoever holds the old one open holds a file no writer uses any more.
Error replaceLockFile(const std::string &lockPath)
{
    std::string tmpl = lockPath + ".new.XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC); // 0600, O_EXCL: never an existing name
    if (fd < 0) {
        return lastError();
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    if (::rename(tmpl.c_str(), lockPath.c_str()) != 0) {
        const Error err = lastError();
        ::unlink(tmpl.c_str());
        return err;
    }
    return kOk;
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

int StoreLock::waiting(const std::string &lockPath)
{
    TurnQueue &queue = turnQueueFor(lockPath);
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

Error StoreLock::lockExclusive(const std::string &lockPath, unsigned mode, const char *what, int waitMs)
{
    // The writers of this process take the lock in the order they came.
    const std::int64_t begun = monotonicMs();
    const Error turn = waitForTurn(lockPath, waitMs);
    if (turn != kOk) {
        return turn;
    }
    const int left = waitMs < 0 ? waitMs : int(std::max<std::int64_t>(0, begun + waitMs - monotonicMs()));
    const Error err = lockFile(lockPath, mode, what, left);
    if (err != kOk) {
        leaveTurn();
    }
    return err;
}

Error StoreLock::lockFile(const std::string &lockPath, unsigned mode, const char *what, int waitMs)
{
    const bool own = storesKeepToOwnFiles();
    // Rounds: a lock file open to others is replaced, and a lock taken on a
    // file that was replaced meanwhile is let go and taken on the new one.
    for (int round = 0;; ++round) {
        // Never a link's target, never waited on (a pipe there).
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                     own ? 0600 : mode_t(mode));
        if (fd_ < 0) {
            const int error = errno;
            if (error == ELOOP || error == EISDIR) {
                return refuseForeignStoreFile(std::string(what) + ": " + lockPath +
                                              " is not a lock file of this program (" +
                                              (error == ELOOP ? "it is a symbolic link" : "it is not a regular file") +
                                              "); it was left as it is and nothing was changed");
            }
            return lastError();
        }
        const std::string problem = lockFileProblem(fd_);
        if (!problem.empty()) {
            ::close(fd_);
            fd_ = -1;
            return refuseForeignStoreFile(std::string(what) + ": " + lockPath + " is not a lock file of this program (" +
                                          problem + "); it was left as it is and nothing was changed");
        }
        struct stat st {};
        if (own && ::fstat(fd_, &st) == 0 && (st.st_mode & 077) != 0) {
            // Others may have it open already (flock needs no write right):
            // changing its mode would not take their lock away; a new file does.
            ::close(fd_);
            fd_ = -1;
            const Error replaced = replaceLockFile(lockPath);
            if (replaced != kOk) {
                return replaced;
            }
            if (round < kLockRounds) {
                continue;
            }
            return kBusy;
        }
        const Error err = take(LOCK_EX, waitMs);
        if (err != kOk || !own || stillAtName(fd_, lockPath)) {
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

void StoreLock::lockShared(const std::string &lockPath)
{
    fd_ = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    if (!lockFileProblem(fd_).empty()) {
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
    take(LOCK_SH, int(waitMs));
}

} // namespace platform
