#pragma once
// Turns one request payload into one reply payload. Never fails: every
// outcome, a throwing operation included, is a reply.
#include "service/ipc/ChangeAdmission.h"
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
    // When the caller's wait for the reply began (platform::monotonicMs);
    // 0: when the dispatch begins.
    std::int64_t receivedMs = 0;
};

// How long after the caller's wait began a store may still be locked and
// changed: within the clients' 5 s for an operation, so that no change is
// made after its caller has given up.
constexpr std::int64_t kStoreWorkDeadlineMs = 4000;

// How long after its caller's wait began (`receivedMs`, the accept of its
// connection, however long it then waited for a slot) a change may still be
// made: a little inside the clients' 5 s, with room for the reply.
constexpr std::int64_t kChangeDeadlineFromAcceptMs = 4500;

// The texts of the replies that refuse a change before it is made.
extern const char kAuditUnkeptMessage[];
extern const char kCallerTimeOverMessage[];
extern const char kServiceStoppingMessage[];

// What the request causes in the log is the caller's (limited per uid, see
// CallerLog.h). Every change is recorded in the audit (or, when its file
// cannot take it, the system log) before it is made: a store's change
// (registry.set, registry.delete, firewall.*) right before the store writes
// it, any other change before the operation runs; a change whose record can
// be kept nowhere is not made, and its caller gets the audit file's error
// (112 on a full disk) with kAuditUnkeptMessage. The result follows that
// record, whatever the caller's budget; a change that failed before anything
// was to be written is recorded with its error within the caller's budget.
// A store is locked and changed only until kStoreWorkDeadlineMs after
// `receivedMs`; past that the change is not made and the caller gets 1460
// with kCallerTimeOverMessage. Without a gate every operation of the table
// may run.
//
// `ticket` (the server's admission, see ChangeAdmission.h): a change is made
// only when the ticket admits it, which it does until the service's stop
// begins; the stop also ends a wait for a store's lock at once. A change not
// admitted, and any request dispatched once the stop has begun, is answered
// kShutdownInProgress (1115) with kServiceStoppingMessage, nothing changed.
// An admitted change holds the ticket until the caller lets it go, after the
// reply is written.
std::string DispatchRequest(const std::string &payload, const RequestOrigin &origin, const OpTable &table,
                            const OpGate &gate = OpGate(), ChangeAdmission::Ticket *ticket = nullptr);

// The reply to a request that the stop keeps from being started: 1115 with
// kServiceStoppingMessage and the request's id when it has one.
std::string MakeServiceStoppingReply(const std::string &payload);
// The same for a caller of unknown uid whose process id is `pid`.
std::string DispatchRequest(const std::string &payload, std::uint32_t pid);
std::string DispatchRequest(const std::string &payload, std::uint32_t pid, const OpTable &table,
                            const OpGate &gate = OpGate());
