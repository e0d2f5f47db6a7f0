#pragma once
// The service pipe's connection budgets (see IpcServer.h): the slots of
// callers the machine knows, with a share per uid, a reserve for root and
// administrators and one slot of it for root alone; the strangers' own small
// budget; and the threads that look callers up or wait for a slot. Nothing
// here blocks except take() with a wait.
#include "service/ipc/CallerRights.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

struct SlotLimits {
    int maxConnections = 8;
    int maxConnectionsPerUser = 3; // of one uid other than root and the service's own user
    int reservedConnections = 2;   // of maxConnections, kept for root and administrators
    int rootOnlyConnections = 1;   // of the reserve, kept for root (and the service's own user)
    int maxStrangerConnections = 2;
    int maxPendingLookups = 8;     // one uid runs at most half of them
    int maxSlotWaiters = 6;        // waits of callers other than root; one uid waits with at most 2
    int busyRepliesBeforeRefusal = 3; // busy replies to one uid within the window before it is refused at once
    std::int64_t busyWindowMs = 1000;
};

enum class TakeResult { Taken, Full, UserFull, Stopped };

class ConnectionSlots {
public:
    explicit ConnectionSlots(const SlotLimits &limits);

    // Takes a slot of the caller's budget, waiting up to `waitMs` while every
    // slot it may use is taken. A uid at its own limit is answered UserFull at
    // once: only its own clients can free those slots.
    TakeResult take(const CallerRights &caller, std::uint32_t waitMs);
    void release(const CallerRights &caller);

    // A rights lookup for `uid`, when the budgets allow one.
    bool beginLookup(std::uint32_t uid);
    void endLookup(std::uint32_t uid);

    // A thread that waits for a slot for the caller, when the budget allows
    // one: never for a stranger, nor for a uid that keeps being told the
    // service is busy (see noteBusy). Root's waits are a queue of their own
    // without a cap: while one of them waits, a slot that frees is held for
    // root, and no other caller takes it.
    bool beginSlotWait(const CallerRights &caller);
    void endSlotWait(const CallerRights &caller);

    // Counts a busy reply to the caller. A uid other than root that got
    // `busyRepliesBeforeRefusal` of them within the window is refused at once
    // until the window is over: it waits for nothing and holds no thread.
    void noteBusy(const CallerRights &caller);
    bool refusedAtOnce(const CallerRights &caller);

    // Ends every wait; takes answer Stopped from now on.
    void stop();

    // Connections holding a slot (both budgets).
    int count();

private:
    struct BusyStreak {
        std::int64_t windowStart = 0;
        int replies = 0;
    };

    TakeResult checkLocked(const CallerRights &caller) const;
    bool refusedAtOnceLocked(const CallerRights &caller, std::int64_t now) const;

    const SlotLimits limits_;
    std::mutex mutex_;
    std::condition_variable freed_;
    bool stopped_ = false;
    int members_ = 0;                      // connections of callers the machine knows
    int strangers_ = 0;                    // connections of other callers of a trusted program
    std::map<std::uint32_t, int> perUid_;  // members' connections of each limited uid
    std::map<std::uint32_t, int> lookups_; // rights lookups running, per uid
    int pendingLookups_ = 0;
    int slotWaiters_ = 0;                  // waits of callers other than root
    int rootWaiters_ = 0;
    std::map<std::uint32_t, int> waitersPerUid_;
    std::map<std::uint32_t, BusyStreak> busy_; // recent busy replies per uid
};
