#pragma once
// Firewall rule operations for pipe clients.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace svccmd {
// Adds (or replaces) the named rule: name, description, app, protocol
// ("tcp", "udp", "any"), port, direction ("in", "out"), action ("allow",
// "block"), profiles (0 means all). Words compare ignoring case; an unknown
// word is refused with 87.
bool FirewallAddRule(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
bool FirewallRemoveRule(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
} // namespace svccmd
