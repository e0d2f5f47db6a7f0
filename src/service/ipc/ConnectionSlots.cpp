/*
 * Keeps the counts of open connections, running rights lookups and slot waits under one mutex, and
 * wakes waiting takers through a condition variable when room may have appeared. Every successful
 * take, beginLookup or beginSlotWait must be paired with one release, endLookup or endSlotWait for
 * the same caller or uid, because the counters to lower are chosen from that argument. A thread
 * that waits calls beginSlotWait, take, then endSlotWait. Busy replies noted per uid feed back
 * into beginSlotWait, which then refuses that uid a wait.
 */
#include "service/ipc/ConnectionSlots.h"

#include "platform/Clock.h"

#include <chrono>

namespace {

// Which budget a connection's slot comes from.
enum class SlotKind { Stranger, User, Administrator, Root };

// Membership is tested first, so a caller that is not a member is a Stranger whatever its other
// flags say; `full` then outranks `admin`.
SlotKind slotKindOf(const CallerRights &caller)
{
    if (!caller.member()) {
        return SlotKind::Stranger;
    }
    if (caller.full) {
        return SlotKind::Root;
    }
    return caller.admin ? SlotKind::Administrator : SlotKind::User;
}

constexpr std::size_t kMaxBusyStreaks = 256;

} // namespace

ConnectionSlots::ConnectionSlots(const SlotLimits &limits)
    : limits_(limits)
{
}

// The caller must hold mutex_. Nothing is counted here, so take() can run it again on each
// wake-up.
TakeResult ConnectionSlots::checkLocked(const CallerRights &caller) const
{
    if (stopped_) {
        return TakeResult::Stopped;
    }
    const SlotKind kind = slotKindOf(caller);
    if (kind == SlotKind::Stranger) {
        return strangers_ < limits_.maxStrangerConnections ? TakeResult::Taken : TakeResult::Full;
    }
    // A uid at its own limit is told so first: no slot another caller frees
    // would change that answer.
    if (kind != SlotKind::Root) {
        const auto found = perUid_.find(caller.uid);
        if (found != perUid_.end() && found->second >= limits_.maxConnectionsPerUser) {
            return TakeResult::UserFull;
        }
    }
    // Slots root's waiting requests will take are no one else's.
    const int room = kind == SlotKind::Root ? limits_.maxConnections
                     : kind == SlotKind::Administrator
                         ? limits_.maxConnections - limits_.rootOnlyConnections - rootWaiters_
                         : limits_.maxConnections - limits_.reservedConnections - rootWaiters_;
    // With the default limits, room is 8 for root, 7 for an administrator and 6 for a user; one
    // waiting root request lowers the last two to 6 and 5. Many root waiters can push room below
    // zero, which simply reads as full.
    return members_ < room ? TakeResult::Taken : TakeResult::Full;
}

TakeResult ConnectionSlots::take(const CallerRights &caller, std::uint32_t waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    TakeResult result = TakeResult::Full;
    // The predicate runs before any sleep, so a wait of 0 checks once and returns. Stopped and
    // UserFull end the wait as well as Taken; only Full keeps waiting.
    freed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        result = checkLocked(caller);
        return result != TakeResult::Full;
    });
    if (result != TakeResult::Taken) {
        return result;
    }
    // Still under the lock of the successful check, so two takers cannot both count the last slot.
    const SlotKind kind = slotKindOf(caller);
    if (kind == SlotKind::Stranger) {
        ++strangers_;
    } else {
        ++members_;
        if (kind != SlotKind::Root) {
            ++perUid_[caller.uid];
        }
    }
    return result;
}

void ConnectionSlots::release(const CallerRights &caller)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const SlotKind kind = slotKindOf(caller);
        if (kind == SlotKind::Stranger) {
            --strangers_;
        } else {
            --members_;
            const auto found = perUid_.find(caller.uid);
            if (kind != SlotKind::Root && found != perUid_.end() && --found->second <= 0) {
                perUid_.erase(found);
            }
        }
    }
    // All waiters are woken because their budgets differ: a single wake-up could go to one that
    // still has no room.
    freed_.notify_all();
}

bool ConnectionSlots::beginLookup(std::uint32_t uid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int &ofUid = lookups_[uid];
    // The per-uid share rounds up: 8 allows 4, and 1 still allows 1.
    if (pendingLookups_ >= limits_.maxPendingLookups || ofUid >= (limits_.maxPendingLookups + 1) / 2) {
        // The subscript above created an entry for a new uid; a refusal must not leave it behind.
        if (ofUid == 0) {
            lookups_.erase(uid);
        }
        return false;
    }
    ++pendingLookups_;
    ++ofUid;
    return true;
}

void ConnectionSlots::endLookup(std::uint32_t uid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    --pendingLookups_;
    const auto found = lookups_.find(uid);
    if (found != lookups_.end() && --found->second <= 0) {
        lookups_.erase(found);
    }
}

bool ConnectionSlots::beginSlotWait(const CallerRights &caller)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const SlotKind kind = slotKindOf(caller);
    if (stopped_ || kind == SlotKind::Stranger || refusedAtOnceLocked(caller, platform::monotonicMs())) {
        return false;
    }
    if (kind == SlotKind::Root) {
        ++rootWaiters_;
        return true;
    }
    // One uid takes no more than 2 of the waits.
    const auto found = waitersPerUid_.find(caller.uid);
    if (slotWaiters_ >= limits_.maxSlotWaiters || (found != waitersPerUid_.end() && found->second >= 2)) {
        return false;
    }
    ++waitersPerUid_[caller.uid];
    ++slotWaiters_;
    return true;
}

// Called after take() has returned, so a slot held for root stays held until root has counted it.
void ConnectionSlots::endSlotWait(const CallerRights &caller)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slotKindOf(caller) == SlotKind::Root) {
            --rootWaiters_;
        } else {
            --slotWaiters_;
            const auto found = waitersPerUid_.find(caller.uid);
            if (found != waitersPerUid_.end() && --found->second <= 0) {
                waitersPerUid_.erase(found);
            }
        }
    }
    // A slot held for root may be another caller's again.
    freed_.notify_all();
}

bool ConnectionSlots::refusedAtOnceLocked(const CallerRights &caller, std::int64_t now) const
{
    if (caller.full) {
        return false;
    }
    const auto found = busy_.find(caller.uid);
    // The window is fixed from its first reply, so later refusals do not prolong it: with the
    // defaults, replies at 0, 300 and 600 ms mean refusal until 1000 ms.
    return found != busy_.end() && now - found->second.windowStart < limits_.busyWindowMs &&
           found->second.replies >= limits_.busyRepliesBeforeRefusal;
}

void ConnectionSlots::noteBusy(const CallerRights &caller)
{
    if (caller.full) {
        return;
    }
    const std::int64_t now = platform::monotonicMs();
    std::lock_guard<std::mutex> lock(mutex_);
    // Keeps the map at 256 uids at most: expired streaks go first, and if none has expired the
    // lowest uid loses its streak.
    if (busy_.size() >= kMaxBusyStreaks && busy_.find(caller.uid) == busy_.end()) {
        for (auto it = busy_.begin(); it != busy_.end();) {
            it = now - it->second.windowStart >= limits_.busyWindowMs ? busy_.erase(it) : std::next(it);
        }
        if (busy_.size() >= kMaxBusyStreaks) {
            busy_.erase(busy_.begin());
        }
    }
    BusyStreak &streak = busy_[caller.uid];
    if (now - streak.windowStart >= limits_.busyWindowMs) {
        streak = BusyStreak {now, 0};
    }
    ++streak.replies;
}

bool ConnectionSlots::refusedAtOnce(const CallerRights &caller)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return refusedAtOnceLocked(caller, platform::monotonicMs());
}

void ConnectionSlots::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a taker between its check and its sleep cannot miss the
        // wake-up.
        stopped_ = true;
    }
    freed_.notify_all();
}

int ConnectionSlots::count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return members_ + strangers_;
}
