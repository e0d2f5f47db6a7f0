#pragma once
// One policy of the policy definitions (ADMX files) and the states a policy
// can be set to.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace universal {

enum class PolicyState : std::int32_t { NotConfigured = 0, Enabled = 1, Disabled = 2 };

struct Policy {
    std::string prefix;       // namespace prefix of the definition file
    std::string policyClass;  // "User", "Machine" or "Both" as written
    std::string displayName;  // string references resolved
    std::string explainText;
    std::string key;          // registry key path
    std::string name;
    std::optional<std::string> valueName;
    // The definition's decimal values for the two states, when it gives them.
    std::optional<std::uint32_t> enabledValue;
    std::optional<std::uint32_t> disabledValue;
    bool user = false;        // set by the lookup from policyClass
    bool machine = false;
};

// Definition-file prefix -> the (display name, policy) list of that file, in document order.
using PolicyMap = std::map<std::string, std::vector<std::pair<std::string, Policy>>>;

} // namespace universal
