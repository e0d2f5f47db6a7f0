/*
 * Translates an FwRule into the platform's rule and hands it to the firewall store. Initialize
 * must succeed once before Add does anything, and platform error numbers come back as HRESULTs.
 */
#include "Universal/Firewall.h"

#include "Universal/HResult.h"
#include "platform/Firewall.h"

namespace universal {

long Firewall::Initialize(const std::string &)
{
    if (initialized_) {
        return kEFail;
    }
    // The rules themselves are thrown away; only whether they could be read matters. On an error
    // initialized_ stays false, so the call can be repeated.
    std::vector<platform::FirewallRule> rules;
    const platform::Error err = platform::Firewall::listRules(rules);
    if (err != platform::kOk) {
        return hresultFromWin32(err);
    }
    initialized_ = true;
    return kSOk;
}

long Firewall::Add(const FwRule &rule)
{
    if (!initialized_) {
        return kEFail;
    }
    // An absent list means the default interfaces, whereas a present but empty one would name
    // none, so it is refused.
    if (rule.interfaces && rule.interfaces->empty()) {
        return kEInvalidArg;
    }
    // Fields that are not given keep the store's defaults.
    platform::FirewallRule r;
    // r starts with the store's defaults, and value_or(r.x) writes a default back when the option
    // is absent. Protocol, enabled and profiles are not optional, so FwRule's own initial values,
    // such as protocol 256, replace the store's.
    r.name = rule.name;
    r.description = rule.description.value_or(r.description);
    r.applicationName = rule.applicationName.value_or(r.applicationName);
    r.serviceName = rule.serviceName.value_or(r.serviceName);
    r.protocol = rule.protocol;
    r.localPorts = rule.localPorts.value_or(r.localPorts);
    r.remotePorts = rule.remotePorts.value_or(r.remotePorts);
    r.localAddresses = rule.localAddresses.value_or(r.localAddresses);
    r.remoteAddresses = rule.remoteAddresses.value_or(r.remoteAddresses);
    r.icmpTypesAndCodes = rule.icmpTypesAndCodes.value_or(r.icmpTypesAndCodes);
    r.direction = rule.inbound ? platform::kFwDirectionIn : platform::kFwDirectionOut;
    r.interfaces = rule.interfaces.value_or(r.interfaces);
    r.interfaceTypes = rule.interfaceTypes.value_or(r.interfaceTypes);
    r.enabled = rule.enabled;
    r.grouping = rule.grouping.value_or(r.grouping);
    r.profiles = rule.profiles;
    r.edgeTraversal = rule.edgeTraversal.value_or(r.edgeTraversal);
    r.action = rule.allow ? platform::kFwActionAllow : platform::kFwActionBlock;
    return hresultFromWin32(platform::Firewall::addRule(r));
}

} // namespace universal
