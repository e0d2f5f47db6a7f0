#pragma once
// The service pipe's connection budgets (see IpcServer.h): the slots of
// callers the machine knows, with a share per uid and a reserve for root and
// administrators; the strangers' own small budget; and the threads that look
// callers up or send busy replies.
#include "service/ipc/CallerRights.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

struct SlotLimits {
    int maxConnections = 8;
    int maxConnectionsPerUser = 3; // of one uid other than root and the service's own user
    int reservedConnections = 2;   // of maxConnections, kept for root and administrators
    int maxStrangerConnections = 2;
    int maxPendingLookups = 8;     // one uid runs at most half of them
    int maxBusyReplies = 8;
};

enum class TakeResult { Taken, Full, UserFull, Stopped };

class ConnectionSlots {
public:
    explicit ConnectionSlots(const SlotLimits &limits);

    // Takes a slot of the caller's budget, waiting up to `waitMs` while every
    // slot it may use is taken (not while its uid is at its own limit: only
    // its own clients can free those).
    TakeResult take(const CallerRights &caller, std::uint32_t waitMs);
    void release(const CallerRights &caller);

    // A rights lookup for `uid`, when the budgets allow one.
    bool beginLookup(std::uint32_t uid);
    void endLookup(std::uint32_t uid);

    // A thread that sends a busy reply, when the budget allows one.
    bool beginBusyReply();
    void endBusyReply();

    // Ends every wait; takes answer Stopped from now on.
    void stop();

    // Connections holding a slot (both budgets).
    int count();

private:
    TakeResult checkLocked(const CallerRights &caller) const;

    const SlotLimits limits_;
    std::mutex mutex_;
    std::condition_variable freed_;
    bool stopped_ = false;
    int members_ = 0;                      // connections of callers the machine knows
    int strangers_ = 0;                    // connections of other callers of a trusted program
    std::map<std::uint32_t, int> perUid_;  // members' connections of each limited uid
    std::map<std::uint32_t, int> lookups_; // rights lookups running, per uid
    int pendingLookups_ = 0;
    int busyReplies_ = 0;
};
