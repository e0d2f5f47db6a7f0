/*
 * Turns one ADMX file and its ADML string table into a list of Policy values.
 * readPolicyDefinitions loads the string table first, because readPolicy resolves texts while it
 * walks the policies. Both readers move the single cursor of an Xml object: they select a
 * container, step to its first child and then from sibling to sibling until a step fails. A helper
 * called inside such a walk must therefore leave the cursor where it is.
 */
#include "Universal/PolicyDefinitions.h"

#include "Universal/HResult.h"
#include "Universal/Xml.h"

#include <cstdlib>
#include <optional>
#include <strings.h>

namespace universal {

namespace {

const char *const kPoliciesPath = "/policyDefinitions/policies";
const char *const kStringTablePath = "/policyDefinitionResources/resources/stringTable";
constexpr std::size_t kMaxLocaleChars = 84; // a locale name and its terminating null fit in 85

// The decimal of the current policy's <enabledValue|disabledValue><decimal value="N"/>.
std::optional<std::uint32_t> readDecimal(Xml &xml, const char *element)
{
    // GetAttributeBelow looks below the current policy without moving the cursor, so the sibling
    // walk can go on. Ten characters are enough for 4294967295 and too few to overflow strtoull;
    // the digit test keeps out signs and spaces, which strtoull would accept.
    std::string text;
    if (failed(xml.GetAttributeBelow(std::string(element) + "/decimal", "value", text)) || text.empty()
        || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    // Ten digits can still exceed 32 bits: 4294967296 is dropped, not wrapped to 0. Without a
    // value, LocalGroupPolicy writes its default of 1 or 0.
    if (v > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return std::uint32_t(v);
}

// The current element as a policy; false when it lacks a required attribute.
bool readPolicy(Xml &xml, const std::string &prefix, const std::map<std::string, std::string> &table,
                Policy &policy)
{
    policy.prefix = prefix;
    if (failed(xml.GetAttribute("class", policy.policyClass))
        || failed(xml.GetAttribute("displayName", policy.displayName))
        || failed(xml.GetAttribute("explainText", policy.explainText)) || failed(xml.GetAttribute("key", policy.key))
        || failed(xml.GetAttribute("name", policy.name))) {
        return false;
    }
    policy.displayName = resolvePolicyString(policy.displayName, table);
    policy.explainText = resolvePolicyString(policy.explainText, table);
    std::string valueName;
    // valueName is optional here; a policy without one is listed, but SetPolicy cannot find it.
    if (succeeded(xml.GetAttribute("valueName", valueName))) {
        policy.valueName = valueName;
    }
    policy.enabledValue = readDecimal(xml, "enabledValue");
    policy.disabledValue = readDecimal(xml, "disabledValue");
    return true;
}

} // namespace

bool validPolicyLanguage(const std::string &language)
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

std::string resolvePolicyString(const std::string &text, const std::map<std::string, std::string> &table)
{
    if (text.size() <= 8 || text.find("$(string.") == std::string::npos) {
        return text;
    }
    // The opening "$(string." has 9 characters and the closing parenthesis one, hence the 10:
    // "$(string.Foo)" has 13 characters, so 3 are taken from position 9, giving "Foo".
    const auto it = table.find(text.substr(9, text.size() - 10));
    return it == table.end() ? text : it->second;
}

long readPolicyStrings(const std::string &admxPath, const std::string &language,
                       std::map<std::string, std::string> &table)
{
    // Cleared before any check, so a failed call cannot leave texts of another language behind.
    table.clear();
    const std::size_t slash = admxPath.rfind('/');
    // The size test asks for at least one character after the last slash, so adml.back() below is
    // part of the file name.
    if (!validPolicyLanguage(language) || slash == std::string::npos || admxPath.size() < slash + 2) {
        return kEInvalidArg;
    }
    // "/d/a.admx" with "en-US" becomes "/d/en-US/a.admx"; replacing the last letter then gives
    // "/d/en-US/a.adml". An upper-case X becomes L, which matters on file systems that tell case
    // apart.
    std::string adml = admxPath.substr(0, slash) + "/" + language + admxPath.substr(slash);
    adml.back() = (adml.back() >= 'A' && adml.back() <= 'Z') ? 'L' : 'l';
    Xml xml;
    long hr = xml.LoadFromFile(adml);
    if (failed(hr) || failed(hr = xml.SelectSingleNode(kStringTablePath))) {
        return hr;
    }
    // The loop ends when no sibling is left, so a failed hr is its normal end and is not returned.
    // An empty stringTable gives an empty table and kSOk.
    for (hr = xml.SelectFirstChildNode(); succeeded(hr); hr = xml.SelectNextSiblingNode()) {
        std::string nodeName, id, text;
        if (succeeded(xml.GetNodeName(nodeName)) && ::strcasecmp(nodeName.c_str(), "string") == 0
            && succeeded(xml.GetAttribute("id", id)) && succeeded(xml.GetText(text))) {
            table[id] = text;
        }
    }
    return kSOk;
}

long readPolicyDefinitions(const std::string &admxPath, const std::string &language,
                           const std::string &fallbackLanguage, std::string &prefix,
                           std::vector<std::pair<std::string, Policy>> &list)
{
    list.clear();
    std::map<std::string, std::string> table;
    if (language.empty() || failed(readPolicyStrings(admxPath, language, table))) {
        // The status is ignored on purpose: without any table the policies are still read, with
        // their "$(string.Id)" references left as text.
        readPolicyStrings(admxPath, fallbackLanguage, table);
    }
    Xml xml;
    long hr = xml.LoadFromFile(admxPath);
    // Each path starts at the document, so selecting the target for its prefix does not hinder the
    // later move to the policies.
    if (failed(hr) || failed(hr = xml.SelectSingleNode("/policyDefinitions/policyNamespaces/target"))
        || failed(hr = xml.GetAttribute("prefix", prefix)) || failed(hr = xml.SelectSingleNode(kPoliciesPath))) {
        return hr;
    }
    for (hr = xml.SelectFirstChildNode(); succeeded(hr); hr = xml.SelectNextSiblingNode()) {
        std::string nodeName;
        if (failed(xml.GetNodeName(nodeName)) || ::strcasecmp(nodeName.c_str(), "policy") != 0) {
            // continue still runs the loop's step to the next sibling; comments and text nodes
            // land here too.
            continue;
        }
        Policy policy;
        if (!readPolicy(xml, prefix, table, policy)) {
            // Policies read before the bad one are dropped as well, so a caller never sees part of
            // a file.
            list.clear();
            return kEFail; // one incomplete policy drops the file
        }
        list.emplace_back(policy.displayName, policy);
    }
    return kSOk;
}

} // namespace universal
