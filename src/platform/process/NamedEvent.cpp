/*
 * Represents an event by the count of a named semaphore, where a count above zero means set.
 * create() and open() first go through prepare(), which drops the old handle and maps the name,
 * and then keep the new handle for the other calls. A successful wait takes one from the count,
 * and a manual-reset event puts it back. The reset mode lives in each object and not in the
 * semaphore, so processes sharing a name must agree on it.
 */
#include "platform/process/NamedEvent.h"

#include "platform/process/NamedObjectName.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>

namespace platform {

namespace {

sem_t *asSem(void *p)
{
    return static_cast<sem_t *>(p);
}

// From 10.7 s, 1500 ms gives 11 s and 1200000000 ns, which the carry turns into 12.2 s. On the
// monotonic clock, setting the system time does not move the deadline.
timespec deadlineAfter(int timeoutMs)
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += timeoutMs / 1000;
    ts.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

} // namespace

NamedEvent::~NamedEvent()
{
    close();
}

Error NamedEvent::prepare(const std::string &name, bool manualReset, std::string &semName)
{
    close();
    alreadyExisted_ = false;
    manualReset_ = manualReset;
    return sessionSemaphoreName(name, semName);
}

Error NamedEvent::create(const std::string &name, bool manualReset, bool initiallySet)
{
    std::string semName;
    const Error err = prepare(name, manualReset, semName);
    if (err != kOk) {
        return err;
    }
    // O_EXCL tells a new semaphore from an existing one; with O_CREAT alone both cases would look
    // the same.
    sem_t *sem = ::sem_open(semName.c_str(), O_CREAT | O_EXCL, 0600, initiallySet ? 1u : 0u);
    if (sem == SEM_FAILED && errno == EEXIST) {
        sem = ::sem_open(semName.c_str(), 0);
        alreadyExisted_ = sem != SEM_FAILED;
    }
    if (sem == SEM_FAILED) {
        return lastError();
    }
    sem_ = sem;
    return kOk;
}

Error NamedEvent::open(const std::string &name, bool manualReset)
{
    std::string semName;
    const Error err = prepare(name, manualReset, semName);
    if (err != kOk) {
        return err;
    }
    sem_t *sem = ::sem_open(semName.c_str(), 0);
    if (sem == SEM_FAILED) {
        return errno == ENOENT ? kFileNotFound : lastError();
    }
    sem_ = sem;
    alreadyExisted_ = true;
    return kOk;
}

Error NamedEvent::set()
{
    if (!sem_) {
        return kInvalidParameter;
    }
    int value = 0;
    // Without this check two calls in a row would leave a count of 2 and let two waiters through
    // an auto-reset event.
    if (::sem_getvalue(asSem(sem_), &value) == 0 && value > 0) {
        return kOk; // set already
    }
    return ::sem_post(asSem(sem_)) == 0 ? kOk : lastError();
}

Error NamedEvent::reset()
{
    if (!sem_) {
        return kInvalidParameter;
    }
    // Drains the count without blocking; the EAGAIN that ends the loop is the success case.
    while (::sem_trywait(asSem(sem_)) == 0) {
    }
    return errno == EAGAIN ? kOk : lastError();
}

Error NamedEvent::wait(int timeoutMs)
{
    if (!sem_) {
        return kInvalidParameter;
    }
    int rc;
    if (timeoutMs < 0) {
        do {
            rc = ::sem_wait(asSem(sem_));
        } while (rc != 0 && errno == EINTR);
    } else {
        const timespec deadline = deadlineAfter(timeoutMs);
        // The deadline is absolute, so a retry after an interrupting signal does not lengthen the
        // wait.
        do {
            rc = ::sem_clockwait(asSem(sem_), CLOCK_MONOTONIC, &deadline);
        } while (rc != 0 && errno == EINTR);
    }
    if (rc != 0) {
        return errno == ETIMEDOUT ? kTimeout : lastError();
    }
    if (manualReset_) {
        ::sem_post(asSem(sem_)); // stays set for the other waiters
    }
    return kOk;
}

bool NamedEvent::isSet() const
{
    int value = 0;
    return sem_ && ::sem_getvalue(asSem(sem_), &value) == 0 && value > 0;
}

void NamedEvent::close()
{
    if (sem_) {
        ::sem_close(asSem(sem_));
        sem_ = nullptr;
    }
}

Error NamedEvent::remove(const std::string &name)
{
    std::string semName;
    const Error err = sessionSemaphoreName(name, semName);
    if (err != kOk) {
        return err;
    }
    if (::sem_unlink(semName.c_str()) != 0 && errno != ENOENT) {
        return lastError();
    }
    return kOk;
}

} // namespace platform
