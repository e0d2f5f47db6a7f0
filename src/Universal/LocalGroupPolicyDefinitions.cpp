// The policy definitions part of LocalGroupPolicy: where the definitions
// folder is, which language its texts are read in, and every ADMX file of it
// read (PolicyDefinitions.h).
#include "Universal/EnumerateDirectoryFile.h"
#include "Universal/HResult.h"
#include "Universal/LocalGroupPolicy.h"
#include "Universal/PolicyDefinitions.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"

#include <cstdlib>

namespace universal {

std::string LocalGroupPolicy::localeNameFromEnvironment()
{
    std::string value;
    // The first variable that is not empty decides, even if its value is unusable: LC_ALL=C gives
    // "en-US" although LANG names another locale.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    // Cuts the encoding and the modifier: "de_DE@euro" becomes "de_DE", then "de-DE". Without
    // either mark find_first_of gives npos and the whole value stays.
    value = value.substr(0, value.find_first_of(".@"));
    for (char &c : value) {
        c = c == '_' ? '-' : c;
    }
    // The name becomes a folder name in the ADML path, so it must pass the same test as a caller's
    // language.
    if (value.empty() || value == "C" || value == "POSIX" || !validPolicyLanguage(value)) {
        return "en-US";
    }
    return value;
}

std::string LocalGroupPolicy::policyDefinitionsFolder()
{
    const char *root = std::getenv("SystemRoot");
    if (root && *root) {
        return platform::joinPath(root, "PolicyDefinitions");
    }
    return platform::joinPath(platform::parentPath(platform::ownExecutablePath()), "PolicyDefinitions");
}

// Needs localeName_ set, as the fallback language. A folder without usable ADMX files still gives
// kSOk, with an empty map.
long LocalGroupPolicy::LoadPolicy(PolicyMap &map, const std::string &language)
{
    map.clear();
    const std::string folder = policyDefinitionsFolder();
    if (folder.empty()) {
        return kEFail;
    }
    EnumerateDirectoryFile(
        folder, false,
        [&](const std::string &admx) -> long {
            std::string prefix;
            std::vector<std::pair<std::string, Policy>> list;
            if (failed(readPolicyDefinitions(admx, language, localeName_, prefix, list))) {
                return kSFalse; // a bad file is only skipped
            }
            // Assigned only after the whole file was read; a later file with the same prefix
            // replaces the earlier one's list.
            map[prefix] = std::move(list);
            return kSOk;
        },
        "*.admx");
    return kSOk;
}

} // namespace universal
