#pragma once
// Operations that report on the service itself.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace svccmd {

// "ping": version, runningAsService, account, session, elevated, pid. Reads no
// arguments and never fails.
bool Ping(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);

// "service.status": installed, running, state, startType, processId of the
// service (zeros when it is not installed).
bool ServiceStatus(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);

// "system.info": osVersion, account, elevated, runningAsService, session, arch.
bool SystemInfo(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);

} // namespace svccmd

// The user the service process runs as, "?" when unknown.
std::string GetProcessAccount();

// "major.minor.build" of the running kernel (from uname), "unknown" when it
// cannot be read.
std::string OsVersionText();

// The session shown on the machine's console (the active virtual terminal), 0 when unknown.
std::uint32_t ActiveConsoleSession();
