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

// Cuts `text` at `limit` bytes, never inside a UTF-8 sequence.
std::string cut(const std::string &text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end) + "…";
}

std::string memberText(const Json::Value &value)
{
    if (!value.isString()) {
        return cut(EscapeLogText(WriteJsonCompact(value)), kMemberBytes);
    }
    std::string quoted;
    for (const char c : EscapeLogText(value.asString())) {
        if (c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return "\"" + cut(quoted, kMemberBytes) + "\"";
}

} // namespace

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
    std::vector<std::string> rest = args.getMemberNames();
    std::sort(rest.begin(), rest.end());
    std::copy_if(rest.begin(), rest.end(), std::back_inserter(names), [](const std::string &name) {
        return std::none_of(std::begin(kTargetMembers), std::end(kTargetMembers),
                            [&name](const char *known) { return name == known; });
    });
    std::string target;
    for (const std::string &name : names) {
        if (!target.empty()) {
            target += ' ';
        }
        target += EscapeLogText(name) + "=" + memberText(args[name]);
    }
    return cut(target, kTargetBytes);
}
