#pragma once
// A message bus of a test's own: a dbus-daemon started in a folder of the
// test's environment, with no service folders (nothing is started on
// demand), stopped again when the object goes. Tests point their session bus
// at it (DBUS_SESSION_BUS_ADDRESS) before the first use of the session bus.
#include <sys/types.h>

#include <string>

namespace dvtest {

class PrivateBus {
public:
    explicit PrivateBus(const std::string &folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon did not start (not installed, or it failed).
    const std::string &address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace dvtest
