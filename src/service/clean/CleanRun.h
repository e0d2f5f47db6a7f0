#pragma once
// Running one cleaning rule: a guarded walk below each rule path that counts
// (scan) or deletes (clean run) the files old enough, never follows a link or
// enters another mount, leaves the system's immutable and append-only files
// alone, and stops when the rule's time budget is spent or the service stops.
#include "service/clean/SvcCleanRules.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

struct RuleCounters {
    std::uint64_t bytes = 0;         // candidates: files that passed the system and age tests
    std::uint64_t files = 0;
    std::uint64_t removed_bytes = 0; // clean run only
    std::uint64_t removed_files = 0;
    std::uint64_t skip_in_use = 0;
    std::uint64_t skip_denied = 0;   // no access, or the path led outside the rule path
    std::uint64_t skip_reparse = 0;  // links to folders, mount roots, rule paths that are links
    std::uint64_t skip_old = 0;      // younger than the rule's minimum age
    std::uint64_t skip_other = 0;    // system files, vanished files, other failures
    bool partial = false;            // something was left out (too deep, or the budget ran out)
    bool timed_out = false;          // the budget ran out (partial is set too)
    bool stopped = false;            // the service began to stop (partial is set too)
};

// True once the service stops while the calling thread serves a caller: a
// rule's walk then ends within its next folder or few hundred files.
bool CleanStopRequested();

// {"id", "bytes", "files", "removed_bytes", "removed_files", "skip_in_use",
//  "skip_denied", "skip_reparse", "skip_old", "skip_other", "partial", "timed_out"}
Json::Value RuleCountersToJson(const std::string &id, const RuleCounters &counters);

enum SafeDeleteResult { kSafeDeleted = 0, kSafeInUse = 1, kSafeDenied = 2, kSafeReparse = 3, kSafeNotFound = 4,
                        kSafeOther = 5 };

// Deletes one file only when it (and its real path) lies under `root`; a link
// is never followed or deleted. `deleted` tells whether the file is gone.
SafeDeleteResult SafeDeleteInRoot(const std::string &path, const std::string &root, bool &deleted);

// A monotonic millisecond clock; replaced in tests.
using CleanTick = std::function<std::int64_t()>;

// Runs one rule (a scan when `clean` is false) with a time budget in ms
// (0 or less: none). `tick` defaults to the platform's monotonic clock.
RuleCounters RunCleanRule(const ServiceCleanRule &rule, bool clean, int budgetMs, const CleanTick &tick = CleanTick());
