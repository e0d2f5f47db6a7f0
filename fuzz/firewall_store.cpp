// The firewall store file as the firewall reads it: every rule listed, one
// looked up by name, one rule added (the store written back) and the list
// read again. What it promises: the added rule reads back, and every other
// rule the store held reads back as it was.
#include "FuzzSupport.h"

#include "platform/Firewall.h"

#include <algorithm>

namespace {

std::string g_folder;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("firewall_store", what);
    }
}

} // namespace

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
    std::vector<platform::FirewallRule> before;
    if (Firewall::listRules(before) == platform::kOk && !before.empty()) {
        platform::FirewallRule found;
        Firewall::findRule(before.front().name, found);
    }
    platform::FirewallRule rule;
    rule.name = "fuzz";
    rule.localPorts = "80,443";
    if (Firewall::addRule(rule) != platform::kOk) {
        return 0;
    }
    std::vector<platform::FirewallRule> after;
    check(Firewall::listRules(after) == platform::kOk, "the store an added rule wrote does not read");
    platform::FirewallRule added;
    check(Firewall::findRule("fuzz", added) == platform::kOk && added.localPorts == rule.localPorts,
          "the added rule does not read back");
    for (const platform::FirewallRule &kept : before) {
        if (kept.name == rule.name) {
            continue;
        }
        check(std::find(after.begin(), after.end(), kept) != after.end(), "adding a rule changed or lost another");
    }
    return 0;
}
