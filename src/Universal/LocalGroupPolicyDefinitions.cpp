// The policy definitions part of LocalGroupPolicy: reading the ADMX files of
// the definitions folder and the ADML string tables beside them.
#include "Universal/EnumerateDirectoryFile.h"
#include "Universal/HResult.h"
#include "Universal/LocalGroupPolicy.h"
#include "Universal/Xml.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace universal {

namespace {

const char *const kPoliciesPath = "/policyDefinitions/policies";
const char *const kStringTablePath = "/policyDefinitionResources/resources/stringTable";
constexpr std::size_t kMaxLocaleChars = 84; // a locale name and its terminating null fit in 85

// A language folder name: letters, digits, "-" and "_" only, so that the
// ADML path always stays inside the definitions folder.
bool validLanguage(const std::string &language)
{
    if (language.empty() || language.size() > kMaxLocaleChars) {
        return false;
    }
    for (char c : language) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                        || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The decimal of <policy><enabledValue|disabledValue><decimal value="N"/>.
std::optional<std::uint32_t> readDecimal(Xml &xml, const std::string &policyPath, const char *element)
{
    std::string text;
    if (failed(xml.SelectSingleNode(policyPath + "/" + element + "/decimal")) || failed(xml.GetAttribute("value", text))
        || text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return std::uint32_t(v);
}

} // namespace

std::string resolvePolicyString(const std::string &text, const std::map<std::string, std::string> &table)
{
    if (text.size() <= 8 || text.find("$(string.") == std::string::npos) {
        return text;
    }
    const auto it = table.find(text.substr(9, text.size() - 10));
    return it == table.end() ? text : it->second;
}

std::string LocalGroupPolicy::localeNameFromEnvironment()
{
    std::string value;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    value = value.substr(0, value.find_first_of(".@"));
    for (char &c : value) {
        c = c == '_' ? '-' : c;
    }
    if (value.empty() || value == "C" || value == "POSIX" || !validLanguage(value)) {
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
            if (failed(GetPolicys(admx, language, prefix, list))) {
                return kSFalse; // a bad file is only skipped
            }
            map[prefix] = std::move(list);
            return kSOk;
        },
        "*.admx");
    return kSOk;
}

long LocalGroupPolicy::GetPolicys(const std::string &admxPath, const std::string &language, std::string &prefix,
                                  std::vector<std::pair<std::string, Policy>> &list)
{
    list.clear();
    std::map<std::string, std::string> table;
    if (language.empty() || failed(LoadAdml(admxPath, language, table))) {
        LoadAdml(admxPath, localeName_, table);
    }
    Xml xml;
    long hr = xml.LoadFromFile(admxPath);
    if (failed(hr) || failed(hr = xml.SelectSingleNode("/policyDefinitions/policyNamespaces/target"))
        || failed(hr = xml.GetAttribute("prefix", prefix))) {
        return hr;
    }
    std::int32_t count = 0;
    if (failed(hr = xml.SelectSingleNode(kPoliciesPath)) || failed(hr = xml.GetChildNodesCount(count))) {
        return hr;
    }
    std::map<std::string, int> seenByName; // for the policy's own path, "name[n]"
    for (std::int32_t i = 0; i < count; ++i) {
        std::string nodeName;
        if (failed(hr = xml.SelectSingleChildNode(kPoliciesPath, i)) || failed(hr = xml.GetNodeName(nodeName))) {
            return hr;
        }
        const int position = ++seenByName[nodeName];
        if (::strcasecmp(nodeName.c_str(), "policy") != 0) {
            continue;
        }
        Policy policy;
        policy.prefix = prefix;
        if (failed(xml.GetAttribute("class", policy.policyClass))
            || failed(xml.GetAttribute("displayName", policy.displayName))
            || failed(xml.GetAttribute("explainText", policy.explainText)) || failed(xml.GetAttribute("key", policy.key))
            || failed(xml.GetAttribute("name", policy.name))) {
            return kEFail; // one incomplete policy drops the file
        }
        policy.displayName = resolvePolicyString(policy.displayName, table);
        policy.explainText = resolvePolicyString(policy.explainText, table);
        std::string valueName;
        if (succeeded(xml.GetAttribute("valueName", valueName))) {
            policy.valueName = valueName;
        }
        if (nodeName.find(':') == std::string::npos) {
            const std::string policyPath = std::string(kPoliciesPath) + "/" + nodeName + "[" + std::to_string(position) + "]";
            policy.enabledValue = readDecimal(xml, policyPath, "enabledValue");
            policy.disabledValue = readDecimal(xml, policyPath, "disabledValue");
        }
        list.emplace_back(policy.displayName, policy);
    }
    return kSOk;
}

long LocalGroupPolicy::LoadAdml(const std::string &admxPath, const std::string &language,
                                std::map<std::string, std::string> &table)
{
    table.clear();
    const std::size_t slash = admxPath.rfind('/');
    if (!validLanguage(language) || slash == std::string::npos || admxPath.size() < slash + 2) {
        return kEInvalidArg;
    }
    std::string adml = admxPath.substr(0, slash) + "/" + language + admxPath.substr(slash);
    adml.back() = (adml.back() >= 'A' && adml.back() <= 'Z') ? 'L' : 'l';
    Xml xml;
    long hr = xml.LoadFromFile(adml);
    std::int32_t count = 0;
    if (failed(hr) || failed(hr = xml.SelectSingleNode(kStringTablePath)) || failed(hr = xml.GetChildNodesCount(count))) {
        return hr;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::string nodeName;
        if (failed(hr = xml.SelectSingleChildNode(kStringTablePath, i)) || failed(hr = xml.GetNodeName(nodeName))) {
            return hr;
        }
        std::string id, text;
        if (::strcasecmp(nodeName.c_str(), "string") == 0 && succeeded(xml.GetAttribute("id", id))
            && succeeded(xml.GetText(text))) {
            table[id] = text;
        }
    }
    return kSOk;
}

} // namespace universal
