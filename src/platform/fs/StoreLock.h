#pragma once
// The locks of the stores (the firewall rules, the registry hives): an flock
// on "<store>.lock" beside the store, and what a store asks before it writes
// a change.
//
// A lock file is used only when it is a regular file; where the stores keep
// to files of their own (OwnStoreFiles.h) only when it is moreover a file of
// this process's user with one name, and private (0600): one found open to
// others (left so by an earlier version) is replaced by a new private file
// renamed over it, since a user who opened the old one before keeps its
// lock whatever its mode becomes. A lock is kept only on the file at the
// name: one taken on a file that was replaced meanwhile is taken again. A writer that finds any other lock file refuses
// the change (kInvalidData, with a notice through refuseForeignStoreFile); a
// reader reads without it (a writer replaces a store by a rename, so a
// reader sees a whole file either way) and never creates the lock file.
//
// The work a caller waits for runs in a StoreWorkScope on its thread: its
// deadline bounds every wait for a lock, and every change is first put to
// the scope's approval (the record of the change) and made only when it is
// given and the deadline has not passed. A scope may also carry a stop flag
// (its server's stop): once it is set, a wait for a lock ends at once and no
// change is approved any more (kShutdownInProgress).
#include "platform/Error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class StoreWorkScope {
public:
    // `deadlineMs`: the monotonic time (monotonicMs) by which locks must be
    // had and changes made; 0 for none. `approve`: asked once, before the
    // first change a store makes in the scope; a store makes no change while
    // it answers anything but kOk. Empty: every change is approved.
    // `stop`: when given and set, lock waits end and changes are refused.
    StoreWorkScope(std::int64_t deadlineMs, std::function<Error()> approve,
                   const std::atomic<bool> *stop = nullptr);
    ~StoreWorkScope();
    StoreWorkScope(const StoreWorkScope &) = delete;
    StoreWorkScope &operator=(const StoreWorkScope &) = delete;

    // True when a lock or a change was refused for the deadline.
    bool timedOut() const { return timedOut_; }
    // True when a lock wait or a change was refused for the stop.
    bool stopped() const { return stopped_; }
    // True when the approval was asked and given.
    bool approved() const { return asked_ && approval_ == kOk; }
    // The approval's refusal; kOk when it was not asked or given.
    Error approvalRefusal() const { return asked_ ? approval_ : kOk; }
    std::int64_t deadlineMs() const { return deadlineMs_; }
    bool stoppable() const { return stop_ != nullptr; }

private:
    friend Error approveStoreChange();
    friend bool storeDeadlinePassed();

// True when the calling thread's scope has a stop flag that is set (and
// marks the scope as stopped).
bool storeWorkStopped();
    friend bool storeWorkStopped();

    std::int64_t deadlineMs_;
    std::function<Error()> approve_;
    bool asked_ = false;
    Error approval_ = kOk;
    bool timedOut_ = false;
    const std::atomic<bool> *stop_;
    bool stopped_ = false;
    StoreWorkScope *outer_;
};

// What a store calls right before it writes a change: kShutdownInProgress
// when the scope's stop is set, kTimeout when the calling thread's deadline
// has passed; else the scope's approval (asked once per scope); kOk outside
// any scope.
Error approveStoreChange();

// True when the calling thread's deadline has passed (and marks its scope
// as timed out); false outside a scope or without a deadline.
bool storeDeadlinePassed();

// True when the calling thread's scope has a stop flag that is set (and
// marks the scope as stopped).
bool storeWorkStopped();

// An flock on a store's lock file; released when the object goes.
class StoreLock {
public:
    StoreLock() = default;
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Takes the lock for a change, creating the lock file with `mode` when it
    // is missing (0600 where the stores keep to their own files). The
    // writers of this process wait their turn in the order they came (only
    // the first tries the lock file), so none of them is passed over while
    // others of its own process come and go. `what`
    // starts the refusal notice ("firewall", "registry"). Waits until the
    // thread's deadline at most (kTimeout), or `waitMs` when it is not
    // negative, and no longer than the scope's stop (kShutdownInProgress).
    Error lockExclusive(const std::string &lockPath, unsigned mode, const char *what, int waitMs = -1);
    // Takes the lock for a read when the lock file exists, may be used and
    // is free now; else reads go on without it (a writer replaces a store by
    // a rename, so a read sees a whole file either way): no holder of the
    // lock holds up a read.
    void lockShared(const std::string &lockPath);

    bool held() const { return held_; }

    // The writers of this process in line for the lock at `lockPath`, the
    // one whose turn it is included.
    static int waiting(const std::string &lockPath);

private:
    Error take(int how, int waitMs);
    Error waitForTurn(const std::string &lockPath, int waitMs);
    void leaveTurn();
    Error lockFile(const std::string &lockPath, unsigned mode, const char *what, int waitMs);

    int fd_ = -1;
    bool held_ = false;
    void *turn_ = nullptr; // this process's queue of writers of the store, while this one is first
};

} // namespace platform
