#pragma once
// Keeps a flood of refused connections or requests from filling the log:
// the refusals of one peer (a key such as its uid and program) are logged
// once per interval, and the next line tells how many were left out.
#include <cstdint>
#include <string>

// The interval between two log lines about the same peer.
constexpr std::int64_t kRefusalLogIntervalMs = 60000;

// True when a refusal of `peerKey` is to be logged now; `skipped` is then the
// number of its refusals that were not logged since its last line. At most
// 512 peers are remembered; past that the oldest entries are forgotten.
bool ShouldLogRefusal(const std::string &peerKey, std::uint64_t &skipped);

// Forgets every peer (tests) and sets the interval (0 or less: the default).
void ResetRefusalLog(std::int64_t intervalMs = 0);
