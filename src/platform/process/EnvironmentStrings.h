#pragma once
// Expansion of %NAME% references, as an expandable registry string arrives.
#include <string>

namespace platform {

// Replaces every %NAME% whose variable is set with its value; references to
// unset variables, a lone % and "%%" stay as they are.
std::string expandEnvironmentStrings(const std::string &text);

} // namespace platform
