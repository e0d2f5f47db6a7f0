#pragma once
// Registry operations for pipe clients, confined to a fixed list of keys.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace svccmd {
bool RegistrySet(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
bool RegistryDelete(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
bool RegistryGet(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
} // namespace svccmd

// "/" becomes "\", runs of "\" fold to one, trailing ones and one leading one
// are dropped; letter case is kept.
std::string NormalizeRegKey(const std::string &key);

// Whether `key` (normalised) below the canonical hive name is on the list.
// Refused: any "..", more than 512 UTF-16 units, no matching pattern.
bool IsRegKeyAllowed(const std::string &hive, const std::string &key);

// '*' matches any run (also empty, also across "\"); everything else matches
// itself; the whole text must match. Both sides compared as given.
bool WildcardMatch(const std::string &pattern, const std::string &text);
