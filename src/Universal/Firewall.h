#pragma once
// Adds rules to the machine's firewall (platform::Firewall). A rule is
// described by an FwRule in which every optional property is either given or
// left to the firewall's default. Adding a rule replaces a rule of the same
// name. Status codes as in HResult.h; changing rules needs an elevated process.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace universal {

struct FwRule {
    std::string name;                            // also the key for replacing
    std::optional<std::string> description;
    std::optional<std::string> applicationName;  // program path
    std::optional<std::string> serviceName;
    std::uint32_t protocol = 256;                // 6 TCP, 17 UDP, 256 any
    std::optional<std::string> localPorts;       // "3390", "80,443"
    std::optional<std::string> remotePorts;
    std::optional<std::string> localAddresses;
    std::optional<std::string> remoteAddresses;
    std::optional<std::string> icmpTypesAndCodes;
    bool inbound = true;
    std::optional<std::vector<std::string>> interfaces;
    std::optional<std::string> interfaceTypes;
    bool enabled = true;
    std::optional<std::string> grouping;
    std::uint32_t profiles = 0x7FFFFFFF;         // bit set; 0x7FFFFFFF all profiles
    std::optional<bool> edgeTraversal;
    bool allow = true;
};

class Firewall {
public:
    // Checks that the rule store can be read. kEFail when already initialised;
    // a failed call can be repeated. The argument is not used.
    long Initialize(const std::string &unused = std::string());
    bool initialized() const { return initialized_; }

    // Checks every field, then replaces the rule of that name (or adds it) in
    // one write of the store, so a failed add keeps the old rule. kEFail
    // before Initialize; kEInvalidArg for an empty interface list given as
    // present or a value the firewall refuses; kEAccessDenied when not elevated.
    long Add(const FwRule &rule);

private:
    std::atomic<bool> initialized_ {false};
};

} // namespace universal
