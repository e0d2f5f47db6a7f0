#pragma once
// The locks of the stores (the firewall rules, the registry hives, the
// update work folder): the one place every writer of a store, in every
// program and mode, takes its lock, and what a store asks before it writes
// a change.
//
// A store's lock is an flock on "<store's folder>/.locks/<store's name>.lock"
// (storeLockPath). The lock folder is made 0700 and the lock file 0600 by
// whoever makes them, so no other user can open either: nobody else can hold
// a store's lock. A lock folder or lock file is used only when it belongs to
// this process's user; a lock file moreover only when it is a regular file
// with one name that no other user may open. Any other is refused with
// kInvalidData and a notice (refuseForeignStoreFile) and left as it is. A
// lock file is never renamed over, replaced or removed, so every writer
// holds the same file; after it locks, a writer checks that the file it
// holds is the one at the name (else it tries again). A lock file left by
// an earlier version beside the store ("<store>.lock", perhaps open to all)
// is not used at all. A reader reads without the lock when it cannot have it
// at once (a writer replaces a store by a rename, so a reader sees a whole
// file either way) and never creates a lock file or folder.
//
// Every wait for a lock is bounded: by the thread's StoreWorkScope deadline,
// by `waitMs`, or else by kStoreLockWaitMs; a writer that does not get the
// lock in time changes nothing and answers kTimeout, with a notice that says
// which store and who holds it (refuseStoreChange).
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

// How long a writer waits for a store's lock outside a scope with a deadline.
constexpr int kStoreLockWaitMs = 5000;

// The lock file of `store`: "<store's folder>/.locks/<store's name>.lock".
std::string storeLockPath(const std::string &store);

// An flock on a store's lock file; released when the object goes.
class StoreLock {
public:
    StoreLock() = default;
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Takes the lock of `store` for a change, making the lock folder and
    // file when missing. The writers of this process wait their turn in the
    // order they came (only the first tries the lock file), so none of them
    // is passed over while others of its own process come and go. `what`
    // starts every notice ("firewall", "registry"). Waits until the thread's
    // deadline at most, or `waitMs` when it is not negative, else
    // kStoreLockWaitMs (kTimeout), and no longer than the scope's stop
    // (kShutdownInProgress). kInvalidData for a lock folder or file that is
    // not this program's (see above); the error of the open when the store's
    // folder is missing or cannot be written.
    Error lockExclusive(const std::string &store, const char *what, int waitMs = -1);
    // Takes the lock of `store` for a read when its lock file exists, may be
    // used and is free now; else reads go on without it: no holder of the
    // lock holds up a read.
    void lockShared(const std::string &store);

    bool held() const { return held_; }

    // The writers of this process in line for the lock of `store`, the one
    // whose turn it is included.
    static int waiting(const std::string &store);

private:
    Error take(int how, int waitMs, const char *what, const std::string &store);
    Error waitForTurn(const std::string &lockPath, int waitMs);
    void leaveTurn();
    Error lockFile(const std::string &store, const char *what, int waitMs);

    int fd_ = -1;
    bool held_ = false;
    void *turn_ = nullptr; // this process's queue of writers of the store, while this one is first
};

} // namespace platform
