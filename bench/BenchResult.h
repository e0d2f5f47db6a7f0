#pragma once
// The one line a benchmark prints per comparison, which scripts/bench gathers
// into its table:
//   bench-result: <work> | <ours> | <reference> | <ratio> | <limit> | <ok or FAIL>
// A benchmark exits non-zero when any of its comparisons fails.
#include <cstdio>

namespace dvbench {

// `ours` and `reference` are texts with their units ("12.3 ms"); the ratio is
// ours / reference. With `atMost` the ratio must not exceed `limit`, otherwise
// it must reach it. Returns whether the limit holds.
inline bool reportRatio(const char *work, const char *ours, const char *reference, double ratio, double limit,
                        bool atMost = true)
{
    const bool ok = atMost ? ratio <= limit : ratio >= limit;
    std::printf("bench-result: %s | %s | %s | %.3f | %s %.2f | %s\n", work, ours, reference, ratio,
                atMost ? "<=" : ">=", limit, ok ? "ok" : "FAIL");
    std::fflush(stdout);
    return ok;
}

// Two times in milliseconds compared by their ratio.
inline bool reportMs(const char *work, double oursMs, double referenceMs, double limit, bool atMost = true)
{
    char ours[64];
    char reference[64];
    std::snprintf(ours, sizeof ours, "%.3f ms", oursMs);
    std::snprintf(reference, sizeof reference, "%.3f ms", referenceMs);
    return reportRatio(work, ours, reference, referenceMs > 0 ? oursMs / referenceMs : 0.0, limit, atMost);
}

} // namespace dvbench
