#pragma once
// The operations that run the service's cleaning rules for a client.
#include "service/clean/SvcCleanRules.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// The rules a request names: `rules` must be an array of 1 to 16 ids; texts
// that name no rule and other elements are skipped; a repeated id runs twice.
bool ParseRuleIds(const Json::Value &args, std::vector<ServiceCleanRule> &rules, std::uint32_t &err,
                  std::string &msg);

// The per-rule time budget of a request: `budget_ms` when it lies in
// 1..60000 (scan) or 1..300000 (clean run), else 8000 or 120000. Throws when
// it is not a number.
int CleanBudgetArg(const Json::Value &args, bool cleanRun);

namespace svccmd {
// {rules: [ids], budget_ms: 1..60000 (default 8000)} -> per-rule records and
// total_bytes, total_files.
bool CleanScan(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
// {rules: [ids], budget_ms: 1..300000 (default 120000)} -> per-rule records
// and total_removed_bytes, total_removed_files.
bool CleanExec(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
} // namespace svccmd
