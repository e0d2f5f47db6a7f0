#pragma once
// Turns one request payload into one reply payload. Never fails: every
// outcome, a throwing operation included, is a reply.
#include "service/ops/OpHandler.h"

#include <cstdint>
#include <functional>
#include <string>

// Decides whether the caller may run the operation `op` (a name of the
// table); false with `err` and `msg` set for the refusal reply.
using OpGate = std::function<bool(const std::string &op, std::uint32_t &err, std::string &msg)>;

// The caller of a request as the kernel reported it.
struct RequestOrigin {
    std::uint32_t pid = 0;
    std::uint32_t uid = 0xffffffffu; // not known
};

// What the request causes in the log is the caller's (limited per uid, see
// CallerLog.h); an operation that changes the system and succeeded is
// recorded with the caller's uid and pid in the audit file, whatever the
// caller's budget; one that failed is recorded with its error within the
// caller's budget. Without a gate every operation of the table may run.
std::string DispatchRequest(const std::string &payload, const RequestOrigin &origin, const OpTable &table,
                            const OpGate &gate = OpGate());
// The same for a caller of unknown uid whose process id is `pid`.
std::string DispatchRequest(const std::string &payload, std::uint32_t pid);
std::string DispatchRequest(const std::string &payload, std::uint32_t pid, const OpTable &table,
                            const OpGate &gate = OpGate());
