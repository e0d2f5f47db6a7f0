#pragma once
// The screen saver's own small client of the service pipe, used by the
// lock-screen switch alone: one request, one reply, picked apart by text search.
#include "platform/Error.h"

#include <cstdint>
#include <string>

namespace platform {
class PipeConnection;
}

namespace vx {

struct SaverServiceReply {
    bool ok = false;
    std::uint32_t err = 0;
    std::string msg; // UTF-8
};

// At most three attempts; a busy service is waited for up to 1000 ms each
// time, any other failure ends the attempts. `error` holds the last failure.
bool ConnectServicePipe(platform::PipeConnection &out, platform::Error &error);

// Sends the request and reads the reply (5000 ms). ok only for a raw `true`.
SaverServiceReply ServiceCallRaw(const std::string &request);

// The raw value of the first "name": member (a quoted value without its
// quotes and undecoded, else the text up to the next , or }). False when missing.
bool FindJsonField(const std::string &text, const std::string &name, std::string &value);

// The registry.set request that hides (or shows again) the lock screen.
std::string LockScreenRequest(bool hide);

// The "/nolock:" mode: 0 when the service replied with success, else 1.
int RunLockScreenSwitch(bool hide);

} // namespace vx
