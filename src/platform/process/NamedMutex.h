#pragma once
// A named mutex of the user's session, used to tell whether another process
// of the session holds the same name. Creating it takes an exclusive lock on
// a lock file for as long as the object stays open; a creator that finds the
// name held by another process gets alreadyExisted() and holds nothing.
#include "platform/Error.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex(); // closes
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // kOk when the name could be looked at; then alreadyExisted() tells
    // whether another process holds it (this object then holds nothing).
    // Name rules: NamedObjectName.h.
    Error create(const std::string &name);

    bool alreadyExisted() const { return alreadyExisted_; }
    // True while this object holds the name.
    bool isHeld() const { return fd_ >= 0; }

    // Lets the name go (another process may then create it).
    void close();

    // The processes of this user that hold the name's lock file open (the
    // holder, and any copy of it that took the descriptor along); empty
    // when nobody does or it cannot be told.
    static std::vector<pid_t> holders(const std::string &name);

private:
    int fd_ = -1;
    bool alreadyExisted_ = false;
};

} // namespace platform
