#pragma once
// Operations that report on the service itself.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace svccmd {

// "ping": version, runningAsService, account, session, elevated, pid. Reads no
// arguments and never fails.
bool Ping(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);

} // namespace svccmd

// The user the service process runs as, "?" when unknown.
std::string GetProcessAccount();

// The session shown on the machine's console (the active virtual terminal), 0 when unknown.
std::uint32_t ActiveConsoleSession();
