#pragma once
// The scan and delete engine: runs one resolved rule and reports what it found.
#include "dovrel/clean/RuleResolver.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

namespace dvclean {

struct CleanOptions {
    int budget_ms = 0;   // 0 or less: no budget
    int max_samples = 0; // matching file paths kept as samples
    bool apply = false;  // false: count only; true: delete
};

// Set from the GUI thread to stop runs; the engine only reads it.
struct CancelToken {
    std::atomic<bool> cancel{false};
};

struct CleanRuleResult {
    QString id;
    QString title;
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t removed_bytes = 0;
    std::int64_t removed_files = 0;
    std::int64_t skip_in_use = 0;
    std::int64_t skip_denied = 0;
    std::int64_t skip_reparse = 0;
    std::int64_t skip_old = 0;
    std::int64_t skip_other = 0;
    bool partial = false;
    bool timed_out = false;
    QStringList samples;
    QStringList errors;
};

// Runs one rule on the caller's thread. `cancel` may be null.
CleanRuleResult runRule(const ResolvedRule &rule, const CancelToken *cancel, const CleanOptions &options);

// The rules that are not folder walks: "self" (the program's caches) and
// "recyclebin" (the Trash).
CleanRuleResult runSpecial(const ResolvedRule &rule, const CleanOptions &options);

// True when a process runs whose program name matches one of the names,
// ignoring case; a Windows ".exe" suffix on a listed name is ignored.
bool isAnyProcessRunning(const QStringList &imageNames);

// Replaces the process look-up of isAnyProcessRunning (nullptr restores it).
// Tests only: other programs on the machine must not decide their outcome.
using ProcessProbe = bool (*)(const QStringList &imageNames);
void setProcessProbeForTest(ProcessProbe probe);

QJsonObject ruleResultToJson(const CleanRuleResult &result, const ResolvedRule &rule);

// "1.50 GB", "12.3 MB", "5 KB", "1000 B" (1 KB = 1024 bytes).
QString formatSize(std::uint64_t bytes);

// The result record with id, title and the resolution errors filled in.
CleanRuleResult startResult(const ResolvedRule &rule);

} // namespace dvclean
