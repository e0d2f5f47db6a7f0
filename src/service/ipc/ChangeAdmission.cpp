/*
 * Counts the admitted changes and refuses new ones once the stop has begun. The stopping side
 * calls beginStop() first and then waitForAdmitted(), which returns when the last ticket is
 * released or the time is up.
 */
#include "service/ipc/ChangeAdmission.h"

#include <chrono>

bool ChangeAdmission::Ticket::admit()
{
    if (!admission_ || admitted_) {
        return true;
    }
    std::lock_guard<std::mutex> lock(admission_->mutex_);
    if (admission_->stopping_.load()) {
        return false;
    }
    ++admission_->inFlight_;
    admitted_ = true;
    return true;
}

void ChangeAdmission::Ticket::release()
{
    if (!admission_ || !admitted_) {
        return;
    }
    admitted_ = false;
    std::lock_guard<std::mutex> lock(admission_->mutex_);
    if (--admission_->inFlight_ == 0) {
        admission_->idle_.notify_all();
    }
}

const std::atomic<bool> *ChangeAdmission::Ticket::stopFlag() const
{
    return admission_ ? &admission_->stopping_ : nullptr;
}

bool ChangeAdmission::Ticket::stopping() const
{
    return admission_ && admission_->stopping();
}

void ChangeAdmission::beginStop()
{
    // Under the lock, a concurrent admit() is either counted already or sees the flag, so the wait
    // cannot miss it.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
}

bool ChangeAdmission::waitForAdmitted(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return inFlight_ == 0; });
}

int ChangeAdmission::inFlight() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_;
}
