// The firewall store file as the firewall reads it: every rule listed, one
// looked up by name, one rule added (the store written back) and the list
// read again.
#include "FuzzSupport.h"

#include "platform/Firewall.h"

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    g_folder = dvfuzz::privatePath("firewall");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using platform::Firewall;
    dvfuzz::emptyFolder(g_folder);
    if (!dvfuzz::writeFile(Firewall::storePath(), data, size)) {
        return 0;
    }
    std::vector<platform::FirewallRule> rules;
    if (Firewall::listRules(rules) == platform::kOk && !rules.empty()) {
        platform::FirewallRule found;
        Firewall::findRule(rules.front().name, found);
    }
    platform::FirewallRule rule;
    rule.name = "fuzz";
    rule.localPorts = "80,443";
    Firewall::addRule(rule);
    rules.clear();
    Firewall::listRules(rules);
    return 0;
}
