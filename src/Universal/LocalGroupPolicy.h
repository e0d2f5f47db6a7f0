#pragma once
// The writer of the local machine's policy settings. It opens the local group
// policy object (platform::GroupPolicy), reads the policy definitions (ADMX
// files with their ADML texts) and keeps a table of security options. A
// policy, found by its registry value name, is set to not configured, enabled
// or disabled in the group policy object; a security option is switched on or
// off in the machine registry. Every successful change saves both sections of
// the group policy object, which applies them to the registry.
//
// Status codes as in HResult.h. Needs an elevated process: otherwise
// Initialize answers kEAccessDenied. Use it on one thread.
#include "Universal/Policy.h"
#include "Universal/PolicyDefinitions.h"
#include "platform/registry/Registry.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace platform {
class GroupPolicy;
enum class GpoSection;
} // namespace platform

namespace universal {

struct SecurityOption {
    platform::Hive root = platform::Hive::LocalMachine;
    std::string key;
    std::string valueName;
    platform::RegType type = platform::RegType::Dword;
};

class LocalGroupPolicy {
public:
    LocalGroupPolicy();
    ~LocalGroupPolicy();
    LocalGroupPolicy(const LocalGroupPolicy &) = delete;
    LocalGroupPolicy &operator=(const LocalGroupPolicy &) = delete;

    // Prepares the object once. `language` is the ADML folder tried first
    // ("" for the system locale). kEInvalidArg when already initialised.
    long Initialize(const std::string &language);
    // Sets the policy whose registry value name is `valueName` (case counts).
    long SetPolicy(const std::string &valueName, PolicyState state);
    // Writes DWORD 1 or 0 for a security option of the table (REG_DWORD ones only).
    long SetSecPolicy(const std::string &valueName, bool enable);

    // What Initialize read (empty before).
    const PolicyMap &policies() const { return policies_; }
    const std::map<std::string, SecurityOption> &securityOptions() const { return securityOptions_; }
    const std::string &systemLocaleName() const { return localeName_; }

    // The locale of LC_ALL, LC_MESSAGES or LANG as a language tag
    // ("zh_CN.UTF-8" gives "zh-CN"); "en-US" for the C locale or none.
    static std::string localeNameFromEnvironment();
    // $SystemRoot/PolicyDefinitions when SystemRoot is set, else the
    // PolicyDefinitions folder beside the program.
    static std::string policyDefinitionsFolder();

private:
    long SetPolicyNotConfigured(platform::GpoSection root, const std::string &key, const std::string &valueName);
    long applyState(platform::GpoSection root, const Policy &policy, PolicyState state);
    long save();
    long LoadPolicy(PolicyMap &map, const std::string &language);
    void buildSecurityOptions();

    std::atomic<bool> initialized_ {false};
    std::string localeName_;
    PolicyMap policies_;
    std::unique_ptr<platform::GroupPolicy> gpo_;
    std::map<std::string, SecurityOption> securityOptions_;
};

} // namespace universal
