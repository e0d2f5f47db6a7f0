#pragma once
// The machine's firewall rules: a store of named rules with the Windows rule
// fields, kept as one JSON document (/var/lib/dovrel/firewall.json, or
// $DOVREL_FIREWALL_FILE) written atomically under an exclusive lock.
// Changing it needs an elevated process. A document that fails to parse is
// moved aside with the suffix ".corrupt" (".N.corrupt" when that name is
// taken: an earlier copy is never replaced) and an empty store is used;
// where the stores keep to their own files (OwnStoreFiles.h) it is left
// alone instead and every change refused with kInvalidData.
//
// Reading the store: the document is a JSON object (comments allowed) whose
// member "rules" is a list; a document that is not, or whose values are
// nested deeper than kFirewallStoreDepth (the document itself at depth 1),
// does not parse. Each item of the list that is an object with a text
// "name" is one rule, in the list's order; any other item is skipped. A
// member of a rule that is absent or of another kind reads as the field's
// default: texts are JSON strings, numbers whole numbers from 0 to
// 4294967295 (also when written with a fraction of zero or an exponent),
// "enabled" and "edgeTraversal" true or false, "interfaces" a list whose
// texts are kept (other items skipped). Rules are named ignoring the case of
// ASCII letters; the first rule of a name is the one found and replaced.
#include "platform/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Protocol numbers, directions, actions and profile bits of a rule.
constexpr std::uint32_t kFwProtocolIcmpV4 = 1;
constexpr std::uint32_t kFwProtocolTcp = 6;
constexpr std::uint32_t kFwProtocolUdp = 17;
constexpr std::uint32_t kFwProtocolIcmpV6 = 58;
constexpr std::uint32_t kFwProtocolAny = 256;
constexpr std::uint32_t kFwDirectionIn = 1;
constexpr std::uint32_t kFwDirectionOut = 2;
constexpr std::uint32_t kFwActionBlock = 0;
constexpr std::uint32_t kFwActionAllow = 1;
constexpr std::uint32_t kFwProfileAll = 7; // domain 1, private 2, public 4
constexpr std::uint32_t kFwProfileEvery = 0x7FFFFFFF; // every profile, present and future
constexpr int kFirewallStoreDepth = 1000;

// A store written before a field existed reads with the field's default.
struct FirewallRule {
    std::string name;
    std::string description;
    std::string applicationName; // full path of the program, "" for any
    std::string serviceName;     // "" for any
    std::uint32_t protocol = kFwProtocolTcp;
    std::string localPorts;      // "80", "80,443", "5000-5010", "" for any
    std::string remotePorts;     // as localPorts
    std::string localAddresses = "*";  // "*" for any, else the firewall's address list text
    std::string remoteAddresses = "*";
    std::string icmpTypesAndCodes;     // "type:code" list, ICMP protocols only; "" for any
    std::uint32_t direction = kFwDirectionIn;
    std::vector<std::string> interfaces; // interface names, empty for all
    std::string interfaceTypes = "All";  // "All", or a list of "RemoteAccess", "Wireless", "Lan"
    std::uint32_t action = kFwActionAllow;
    std::uint32_t profiles = kFwProfileAll;
    bool enabled = true;
    std::string grouping;
    bool edgeTraversal = false;

    bool operator==(const FirewallRule &o) const;
};

class Firewall {
public:
    // Adds a rule; a rule of the same name (compared ignoring case) is
    // replaced in the same write, so a failed add leaves the old rule in
    // place. kInvalidParameter for an empty name, an unknown protocol,
    // direction or action, ports on a protocol other than TCP or UDP, ports
    // that are not numbers (1-65535), ranges of them or a list of these, ICMP
    // types on a protocol other than ICMP, an empty interface name, unknown
    // interface types, or texts over 4096 bytes. kAccessDenied when not elevated.
    static Error addRule(const FirewallRule &rule);
    // Removes the rule of that name; kFileNotFound when there is none.
    static Error removeRule(const std::string &name);
    // kFileNotFound when there is no rule of that name.
    static Error findRule(const std::string &name, FirewallRule &out);
    static Error listRules(std::vector<FirewallRule> &out);

    static std::string storePath();
};

// The HRESULT of a Windows error number (0x8007xxxx), as the firewall reports failures.
std::uint32_t hresultFromError(Error err);

} // namespace platform
