#pragma once
// How often a crashed view may be recreated: at most `limit` times within any
// `windowMs` stretch; beyond that the run gives up.
#include <cstdint>
#include <deque>

namespace vx {

class ViewRestartBudget {
public:
    explicit ViewRestartBudget(int limit = 3, std::int64_t windowMs = 60000) : limit_(limit), windowMs_(windowMs) {}

    // Records a restart at `nowMs` when the budget allows one; false otherwise.
    bool TryTake(std::int64_t nowMs)
    {
        while (!taken_.empty() && nowMs - taken_.front() >= windowMs_) {
            taken_.pop_front();
        }
        if (int(taken_.size()) >= limit_) {
            return false;
        }
        taken_.push_back(nowMs);
        return true;
    }

private:
    int limit_;
    std::int64_t windowMs_;
    std::deque<std::int64_t> taken_;
};

} // namespace vx
