#pragma once
// The service's cleaning rule table and application map: built-in rules for
// the emulated Windows and program-data folders, replaced by the rules of an
// optional "clean_rules.json" beside the service program. Clients name rules
// by id only; the service deletes below paths it chose itself.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ServiceCleanRule {
    std::string id;              // matched byte for byte
    std::int32_t min_age_hours = 0; // 0 or less: no age test
    std::vector<std::string> paths; // absolute, normalised; folders or single files
};

// Appends the six built-in rules (W is GetSvcWindowsDir(), P the service's
// program-data folder).
void GetBuiltinCleanRules(std::vector<ServiceCleanRule> &table);

// Fills the table and the application map on the first call of the process;
// later calls do nothing. The caller holds the rules lock.
void LoadCleanRulesFile();

// Copies the first rule with this id (loading the table first); false when
// no rule has it.
bool FindCleanRule(const std::string &id, ServiceCleanRule &rule);

// The folder the rule file's "apps" names for an app id (loading the table
// first); false when it names none.
bool FindCleanAppFolder(const std::string &appId, std::string &folder);

// True for a path a rule or app entry may never name: "/", a top-level
// folder, /var/lib, a home folder, or a folder that holds the service's
// program folder or the machine state folder (checked on the path as
// written and on its real path).
bool IsRefusedCleanPath(const std::string &normalizedPath);

// Forgets the loaded table so that the next lookup loads it again, reading
// the rule file from `ruleFolder` ("" means the service program's folder).
void ResetCleanRules(const std::string &ruleFolder = std::string());
