#pragma once
// Turns one request payload into one reply payload. Never fails: every
// outcome, a throwing operation included, is a reply.
#include "service/ops/OpHandler.h"

#include <cstdint>
#include <string>

// `pid` is the caller's process id as the kernel reported it (for the log).
std::string DispatchRequest(const std::string &payload, std::uint32_t pid);
std::string DispatchRequest(const std::string &payload, std::uint32_t pid, const OpTable &table);
