#pragma once
// Who is at the other end of a pipe connection, as the kernel reports it when
// the connection is made. Nothing here comes from what the peer sends.
#include <cstdint>
#include <string>

namespace platform {

struct PeerIdentity {
    bool known = false;        // the kernel reported the peer's credentials
    std::uint32_t pid = 0;
    std::uint32_t uid = 0xffffffffu;
    std::uint32_t gid = 0xffffffffu;
    std::string programPath;   // full path of the peer's executable, "" when it cannot be read

    // An elevated peer runs with effective uid 0.
    bool elevated() const { return known && uid == 0; }
};

} // namespace platform
