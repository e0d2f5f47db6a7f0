/*
 * Builds the audit text for a request's arguments. ChangeTarget orders the member names, writes
 * each as a name and value pair through the quoting helpers, and stops at the size limit.
 */
#include "service/ipc/ChangeTarget.h"

#include "service/SvcLog.h"
#include "shared/pipe/PipeEnvelope.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t kMemberBytes = 200;
constexpr std::size_t kTargetBytes = 1000;

// The members that name what a change acts on, in the order they are said.
const char *const kTargetMembers[] = {"hive", "key", "view", "value", "name", "port", "protocol", "direction",
                                      "action", "app", "type", "data"};

bool bareToken(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-' || c == '+';
    });
}

std::string memberText(const Json::Value &value)
{
    if (value.isString()) {
        return QuoteLogText(value.asString(), kMemberBytes);
    }
    // A number such as 1e+20 stays bare because '+' is allowed in a token.
    const std::string json = WriteJsonCompact(value);
    // Numbers, true, false and null are bare tokens; anything else is quoted.
    return (value.isNumeric() || value.isBool() || value.isNull()) && bareToken(json) ? json
                                                                                      : QuoteLogText(json, kMemberBytes);
}

} // namespace

std::string AuditToken(const std::string &text)
{
    return bareToken(text) ? text : QuoteLogText(text, kMemberBytes);
}

std::string ChangeTarget(const Json::Value &args)
{
    if (!args.isObject() || args.empty()) {
        return std::string();
    }
    std::vector<std::string> names;
    for (const char *name : kTargetMembers) {
        if (args.isMember(name)) {
            names.emplace_back(name);
        }
    }
    // Sorted so that equal arguments give the same text: members z, name, key and b come out as
    // key, name, b, z.
    std::vector<std::string> rest = args.getMemberNames();
    std::sort(rest.begin(), rest.end());
    std::copy_if(rest.begin(), rest.end(), std::back_inserter(names), [](const std::string &name) {
        return std::none_of(std::begin(kTargetMembers), std::end(kTargetMembers),
                            [&name](const char *known) { return name == known; });
    });
    std::string target;
    for (const std::string &name : names) {
        const std::string field = AuditToken(name) + "=" + memberText(args[name]);
        // The 1 stands for the blank and is counted for the first field too, so a lone field may
        // have 999 bytes. The first field that does not fit ends the list, even if a later one
        // would; the closing mark comes on top of the limit.
        if (target.size() + 1 + field.size() > kTargetBytes) {
            target += target.empty() ? "…" : " …";
            break;
        }
        target += (target.empty() ? "" : " ") + field;
    }
    return target;
}
