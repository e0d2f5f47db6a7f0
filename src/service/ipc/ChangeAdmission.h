#pragma once
// Which changes the service still makes while it stops. A change is
// admitted right before it is made (its record written, see Dispatch.h);
// from the moment the stop begins no change is admitted any more, so one
// that was waiting (for a store's lock, say) is never made and its caller is
// told the service is stopping. A change admitted before that is finished,
// and the stop waits for its reply to be written before it ends the
// connection.
#include <atomic>
#include <condition_variable>
#include <mutex>

class ChangeAdmission {
public:
    // One request's hold on the admission: from admit() until release() or
    // the ticket goes (after the reply is written).
    class Ticket {
    public:
        explicit Ticket(ChangeAdmission *admission) : admission_(admission) {}
        ~Ticket() { release(); }
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;

        // True when the change may be made (the stop has not begun); the
        // stop then waits for this ticket. Without an admission, always true.
        bool admit();
        void release();
        bool admitted() const { return admitted_; }
        // The stop flag, set once the stop begins (nullptr without an admission).
        const std::atomic<bool> *stopFlag() const;
        bool stopping() const;

    private:
        ChangeAdmission *admission_;
        bool admitted_ = false;
    };

    ChangeAdmission() = default;
    ChangeAdmission(const ChangeAdmission &) = delete;
    ChangeAdmission &operator=(const ChangeAdmission &) = delete;

    // From now on no change is admitted.
    void beginStop();
    bool stopping() const { return stopping_.load(); }
    const std::atomic<bool> &stopFlag() const { return stopping_; }
    // Waits until no admitted change is in flight, up to `ms`; true when none is.
    bool waitForAdmitted(int ms);
    int inFlight() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::atomic<bool> stopping_ {false};
    int inFlight_ = 0;
};
