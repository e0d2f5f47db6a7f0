/*
 * Answers the scan and clean requests by running the named cleaning rules in turn. Both operations
 * share runRules, which reads the rule ids and the time budget, calls RunCleanRule for each rule
 * and gathers records and totals. A rule that runs out of time does not hold back the next one,
 * but a service stop ends the whole request with an error instead of the records.
 */
#include "service/clean/CleanOps.h"

#include "platform/Error.h"
#include "service/SvcLog.h"
#include "service/clean/CleanRun.h"
#include "service/ops/OpReply.h"

#include <cstdio>

namespace {

// Limits the elements of the request's array, before unknown ids are dropped: 17 elements are
// refused even if only one names a rule.
constexpr Json::ArrayIndex kMaxRules = 16;

} // namespace

// A value out of range falls back to the default and is not clamped: 90000 gives 8000 for a scan,
// but stays 90000 for a clean run.
int CleanBudgetArg(const Json::Value &args, bool cleanRun)
{
    const int fallback = cleanRun ? 120000 : 8000;
    const int max = cleanRun ? 300000 : 60000;
    const Json::Value &v = args["budget_ms"];
    if (v.isNull()) {
        return fallback;
    }
    const int budget = v.asInt(); // not a number: throws, the dispatcher answers 13
    return budget >= 1 && budget <= max ? budget : fallback;
}

// Known rules are appended in request order. Pass an empty `rules`, because the final check for
// "no known rules" looks at the whole vector.
bool ParseRuleIds(const Json::Value &args, std::vector<ServiceCleanRule> &rules, std::uint32_t &err,
                  std::string &msg)
{
    const Json::Value &ids = args["rules"];
    if (!ids.isArray() || ids.empty()) {
        return OpFail(err, msg, platform::kInvalidParameter, "rules must be a non-empty array of rule ids");
    }
    if (ids.size() > kMaxRules) {
        return OpFail(err, msg, platform::kInvalidParameter, "too many rules");
    }
    for (const Json::Value &id : ids) {
        ServiceCleanRule rule;
        if (id.isString() && FindCleanRule(id.asString(), rule)) {
            rules.push_back(rule);
        }
    }
    if (rules.empty()) {
        return OpFail(err, msg, platform::kNotFound, "no known rules");
    }
    return true;
}

namespace {

// The answer to a run the service's stop ended: what a clean run removed
// until then is gone, so the caller learns how much.
bool stoppedRun(bool clean, std::uint64_t files, std::uint64_t bytes, std::uint32_t &err, std::string &msg)
{
    // The longer text is 81 characters plus two numbers of at most 20 digits each, so it fits in
    // 160 with its closing zero.
    char text[160];
    if (clean) {
        std::snprintf(text, sizeof text,
                      "the service is stopping: the clean run ended early after removing %llu files (%llu bytes)",
                      static_cast<unsigned long long>(files), static_cast<unsigned long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, "the service is stopping: the scan ended early");
    }
    WriteSvcLog(kSvcLogWarn, "%s %s", clean ? "clean.exec" : "clean.scan", text);
    return OpFail(err, msg, platform::kShutdownInProgress, text);
}

// Runs the named rules one after the other; no lock is held while they run.
bool runRules(const Json::Value &args, bool clean, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    std::vector<ServiceCleanRule> rules;
    if (!ParseRuleIds(args, rules, err, msg)) {
        return false;
    }
    // The budget applies to each rule separately: 16 rules at the default scan budget may take
    // about 128 seconds together.
    const int budget = CleanBudgetArg(args, clean);
    Json::Value records(Json::arrayValue);
    std::uint64_t totalBytes = 0;
    std::uint64_t totalFiles = 0;
    for (const ServiceCleanRule &rule : rules) {
        if (CleanStopRequested()) {
            return stoppedRun(clean, totalFiles, totalBytes, err, msg);
        }
        const RuleCounters c = RunCleanRule(rule, clean, budget);
        records.append(RuleCountersToJson(rule.id, c));
        // A scan totals what qualifies, a clean run what was really deleted. A rule named twice is
        // counted twice in a scan's totals.
        totalBytes += clean ? c.removed_bytes : c.bytes;
        totalFiles += clean ? c.removed_files : c.files;
        if (clean) {
            WriteSvcLog(kSvcLogInfo, "clean.exec %s: removed=%llu bytes, %llu files, in_use=%llu, denied=%llu",
                        rule.id.c_str(), static_cast<unsigned long long>(c.removed_bytes),
                        static_cast<unsigned long long>(c.removed_files),
                        static_cast<unsigned long long>(c.skip_in_use),
                        static_cast<unsigned long long>(c.skip_denied));
        }
        // Checked only after the totals and the log line are updated, so files the interrupted
        // rule had already deleted appear in the stop message. A rule that merely timed out goes
        // on to the next one.
        if (c.stopped) {
            return stoppedRun(clean, totalFiles, totalBytes, err, msg);
        }
    }
    // `data` is filled only here, so a stopped run leaves it untouched and reports its totals in
    // the message alone.
    data["rules"] = records;
    data[clean ? "total_removed_bytes" : "total_bytes"] = Json::UInt64(totalBytes);
    data[clean ? "total_removed_files" : "total_files"] = Json::UInt64(totalFiles);
    return true;
}

} // namespace

namespace svccmd {

// Walks the same paths with the same age and type checks as a clean run but deletes nothing, so
// its totals may include files a clean run would find in use or denied.
bool CleanScan(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    return runRules(args, false, data, err, msg);
}

bool CleanExec(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    return runRules(args, true, data, err, msg);
}

} // namespace svccmd
