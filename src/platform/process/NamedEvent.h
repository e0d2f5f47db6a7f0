#pragma once
// A named event of the user's session that other processes can wait for: a
// POSIX named semaphore whose count is 1 while the event is set. A
// manual-reset event stays set for every waiter until reset; an auto-reset
// event lets one waiter through and is reset by it.
//
// The name outlives the processes that use it: whoever waits for a fresh
// signal resets the event (or removes the name) before starting the process
// that is to set it.
#include "platform/Error.h"

#include <string>

namespace platform {

class NamedEvent {
public:
    NamedEvent() = default;
    ~NamedEvent(); // closes (the name stays)
    NamedEvent(const NamedEvent &) = delete;
    NamedEvent &operator=(const NamedEvent &) = delete;

    // Creates the event, or opens it when it exists already (then
    // `initiallySet` is not applied and alreadyExisted() is true).
    // Name rules: NamedObjectName.h.
    Error create(const std::string &name, bool manualReset, bool initiallySet);
    // Opens an existing event; kFileNotFound when there is none.
    Error open(const std::string &name, bool manualReset = true);

    bool isOpen() const { return sem_ != nullptr; }
    bool alreadyExisted() const { return alreadyExisted_; }

    Error set();
    Error reset();
    // kOk once the event is set, kTimeout after `timeoutMs` (negative: no limit).
    Error wait(int timeoutMs);
    // Whether the event is set now, without waiting or changing it.
    bool isSet() const;

    void close();

    // Removes the name; objects still open keep working. kOk also when the
    // name did not exist.
    static Error remove(const std::string &name);

private:
    // Closes what is open and maps the name.
    Error prepare(const std::string &name, bool manualReset, std::string &semName);

    void *sem_ = nullptr; // sem_t*
    bool manualReset_ = true;
    bool alreadyExisted_ = false;
};

} // namespace platform
