#include "service/ipc/ConnectionSlots.h"

#include <chrono>

namespace {

// Which budget a connection's slot comes from.
enum class SlotKind { Stranger, User, Privileged };

SlotKind slotKindOf(const CallerRights &caller)
{
    if (!caller.member()) {
        return SlotKind::Stranger;
    }
    return caller.full || caller.admin ? SlotKind::Privileged : SlotKind::User;
}

} // namespace

ConnectionSlots::ConnectionSlots(const SlotLimits &limits)
    : limits_(limits)
{
}

TakeResult ConnectionSlots::checkLocked(const CallerRights &caller) const
{
    if (stopped_) {
        return TakeResult::Stopped;
    }
    const SlotKind kind = slotKindOf(caller);
    if (kind == SlotKind::Stranger) {
        return strangers_ < limits_.maxStrangerConnections ? TakeResult::Taken : TakeResult::Full;
    }
    const int room = kind == SlotKind::Privileged ? limits_.maxConnections
                                                   : limits_.maxConnections - limits_.reservedConnections;
    if (members_ >= room) {
        return TakeResult::Full;
    }
    if (!caller.full) {
        const auto found = perUid_.find(caller.uid);
        if (found != perUid_.end() && found->second >= limits_.maxConnectionsPerUser) {
            return TakeResult::UserFull;
        }
    }
    return TakeResult::Taken;
}

TakeResult ConnectionSlots::take(const CallerRights &caller, std::uint32_t waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    TakeResult result = TakeResult::Full;
    freed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        result = checkLocked(caller);
        return result != TakeResult::Full;
    });
    if (result != TakeResult::Taken) {
        return result;
    }
    if (slotKindOf(caller) == SlotKind::Stranger) {
        ++strangers_;
    } else {
        ++members_;
        if (!caller.full) {
            ++perUid_[caller.uid];
        }
    }
    return result;
}

void ConnectionSlots::release(const CallerRights &caller)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slotKindOf(caller) == SlotKind::Stranger) {
            --strangers_;
        } else {
            --members_;
            const auto found = perUid_.find(caller.uid);
            if (!caller.full && found != perUid_.end() && --found->second <= 0) {
                perUid_.erase(found);
            }
        }
    }
    freed_.notify_all();
}

bool ConnectionSlots::beginLookup(std::uint32_t uid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int &ofUid = lookups_[uid];
    if (pendingLookups_ >= limits_.maxPendingLookups || ofUid >= (limits_.maxPendingLookups + 1) / 2) {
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

bool ConnectionSlots::beginBusyReply()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (busyReplies_ >= limits_.maxBusyReplies) {
        return false;
    }
    ++busyReplies_;
    return true;
}

void ConnectionSlots::endBusyReply()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --busyReplies_;
}

void ConnectionSlots::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    freed_.notify_all();
}

int ConnectionSlots::count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return members_ + strangers_;
}
