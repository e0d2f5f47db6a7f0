#pragma once
// Socket details shared by the pipe server and client (internal to the pipe layer).
#include <cstddef>
#include <string>

namespace platform {
namespace pipesocket {

// Largest message the pipe layer must carry whole (a 262152-byte frame
// plus room); both ends raise their send buffer to it.
constexpr std::size_t kMaxMessageBytes = 262144 + 64;

// A new message-mode Unix socket (close-on-exec), or -1.
int openSocket(bool nonBlocking);
// Fills a sockaddr_un for `path`; false when it does not fit.
bool makeAddress(const std::string &path, void *addr, unsigned &addrLen);
// Raises the send buffer so one message of kMaxMessageBytes fits.
void raiseSendBuffer(int fd);
void setBlocking(int fd);

} // namespace pipesocket
} // namespace platform
