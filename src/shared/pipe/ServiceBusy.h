#pragma once
// A service whose every connection slot is taken says so: it answers the
// request with a busy reply (error 231, the pipe-busy number every client
// already knows) and closes. Clients wait a little and try again.
#include <cstdint>
#include <string>

namespace platform {
class PipeConnection;
}

// Every instance of the pipe is in use.
constexpr std::uint32_t kServiceBusyError = 231;

// How many times a client tries again after a busy answer.
constexpr int kServiceBusyRetries = 3;

// The pause before retry `attempt` (1, 2, 3...): 50, 150, 300 ms, then 300.
int ServiceBusyDelayMs(int attempt);

// {"err":231,"id":null,"msg":"service busy","ok":false}
std::string MakeBusyReply();

// True for a reply payload that is a busy reply (ok false, err 231).
bool IsBusyReply(const std::string &payload);

// After a request could not be written: true, with its payload, when the
// service had already left an answer on the connection before it ended it
// (a busy reply, the refusal of a program it does not serve). A client
// reports that answer, not the failed write.
bool ReplyWaiting(platform::PipeConnection *pipe, std::string &payload);

// The same for a busy reply alone.
bool BusyReplyWaiting(platform::PipeConnection *pipe);
