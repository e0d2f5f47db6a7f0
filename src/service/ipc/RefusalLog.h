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
// Forgets the bounded lines too.
void ResetRefusalLog(std::int64_t intervalMs = 0);

// A line anyone may cause again and again (a damaged store refused to every
// caller): the first of its kind (`key`, such as the file and the reason) in
// each interval is written to the service log, the others are counted. The
// count is said with the next line of the kind once the interval is over,
// or by FlushBoundedLines, as "<line> (N more in the last M s)". At most 512
// kinds are remembered; past that the oldest are said and forgotten.
void WriteBoundedLine(int level, const std::string &key, const std::string &line);

// Says the counts of the kinds whose interval is over (every count with
// `all`) and forgets those kinds (the service's flush loop calls this).
void FlushBoundedLines(bool all = false);
