/*
 * Turns the JSON arguments of a client's request into calls on the platform firewall. Adding first
 * builds and checks a complete rule, so a bad argument is refused before the firewall is touched;
 * removing needs only the name. Both fill the reply and write a log line only after the platform
 * call has succeeded.
 */
#include "service/ops/FirewallOps.h"

#include "platform/Firewall.h"
#include "service/ops/OpReply.h"
#include "service/CallerLog.h"
#include "service/SvcLog.h"

#include <algorithm>

namespace {

// A text member; numbers are taken as their decimal text.
std::string textArg(const Json::Value &args, const char *name, const char *fallback)
{
    // A missing member reads as null, so missing and null both give the fallback, while an empty
    // string is kept as it is. Arrays and objects make asString throw.
    const Json::Value &v = args[name];
    return v.isNull() ? std::string(fallback) : v.asString();
}

// The rule of an add request; false with the reply's error set.
bool ruleFromArgs(const Json::Value &args, platform::FirewallRule &rule, std::uint32_t &err, std::string &msg)
{
    rule.description = textArg(args, "description", "");
    rule.applicationName = textArg(args, "app", "");
    const std::string protocol = LowerAscii(textArg(args, "protocol", "tcp"));
    if (protocol == "tcp") {
        rule.protocol = platform::kFwProtocolTcp;
    } else if (protocol == "udp") {
        rule.protocol = platform::kFwProtocolUdp;
    } else if (protocol == "any" || protocol.empty()) {
        rule.protocol = platform::kFwProtocolAny;
    } else {
        return OpFail(err, msg, platform::kInvalidParameter, "unknown protocol");
    }
    rule.localPorts = textArg(args, "port", "");
    const std::string direction = LowerAscii(textArg(args, "direction", "in"));
    // The default "in" covers only a missing or null member; an empty string is refused here. The
    // same holds for the action below.
    if (direction != "in" && direction != "out") {
        return OpFail(err, msg, platform::kInvalidParameter, "unknown direction");
    }
    rule.direction = direction == "out" ? platform::kFwDirectionOut : platform::kFwDirectionIn;
    const std::string action = LowerAscii(textArg(args, "action", "allow"));
    if (action != "allow" && action != "block") {
        return OpFail(err, msg, platform::kInvalidParameter, "unknown action");
    }
    rule.action = action == "block" ? platform::kFwActionBlock : platform::kFwActionAllow;
    const Json::Value &profiles = args["profiles"];
    rule.profiles = profiles.isNull() ? platform::kFwProfileAll : profiles.asUInt();
    if (rule.profiles == 0) {
        rule.profiles = platform::kFwProfileAll;
    }
    rule.enabled = true;
    return true;
}

} // namespace

namespace svccmd {

bool FirewallAddRule(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    platform::FirewallRule rule;
    rule.name = textArg(args, "name", "");
    if (rule.name.empty()) {
        return OpFail(err, msg, platform::kInvalidParameter, "missing name");
    }
    if (!ruleFromArgs(args, rule, err, msg)) {
        return false;
    }
    const platform::Error code = platform::Firewall::addRule(rule);
    if (code != platform::kOk) {
        // The error goes out as an HRESULT unless the store left a refusal notice, in which case
        // OpFailStore sends that notice and its own error.
        return OpFailStore(err, msg, platform::hresultFromError(code), "INetFwRules::Add failed");
    }
    data["name"] = rule.name;
    WriteOpLogText(kSvcLogInfo, "已添加防火墙规则：" + rule.name);
    return true;
}

bool FirewallRemoveRule(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    const std::string name = textArg(args, "name", "");
    if (name.empty()) {
        return OpFail(err, msg, platform::kInvalidParameter, "missing name");
    }
    const platform::Error code = platform::Firewall::removeRule(name);
    // Handled before the general failure so that the client gets the plain error number for a
    // missing rule, not an HRESULT.
    if (code == platform::kFileNotFound) {
        return OpFail(err, msg, platform::kFileNotFound, "no such rule");
    }
    if (code != platform::kOk) {
        return OpFailStore(err, msg, platform::hresultFromError(code), "INetFwRules::Remove failed");
    }
    data["name"] = name;
    WriteOpLogText(kSvcLogInfo, "已删除防火墙规则：" + name);
    return true;
}

} // namespace svccmd
