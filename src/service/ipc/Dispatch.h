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

// `pid` is the caller's process id as the kernel reported it (for the log).
// Without a gate every operation of the table may run.
std::string DispatchRequest(const std::string &payload, std::uint32_t pid);
std::string DispatchRequest(const std::string &payload, std::uint32_t pid, const OpTable &table,
                            const OpGate &gate = OpGate());
