/*
 * Answers the status commands by copying service, process, kernel and console facts into the JSON
 * reply. The handlers in svccmd ignore their arguments, and only ServiceStatus can fail, setting
 * err and msg. Ping and SystemInfo share the account and session helpers below, which return a
 * fallback value instead of an error.
 */
#include "service/ops/StatusOps.h"

#include "platform/fs/AtomicFile.h"
#include "platform/process/Process.h"
#include "service/host/ServiceInstall.h"
#include "service/host/ServiceRuntime.h"

#include <cstdio>
#include <sys/utsname.h>

#include <unistd.h>

namespace svccmd {

bool Ping(const Json::Value &, Json::Value &data, std::uint32_t &, std::string &)
{
    data["version"] = kServiceVersion;
    data["runningAsService"] = RunningAsService();
    data["account"] = GetProcessAccount();
    data["session"] = Json::UInt(ActiveConsoleSession());
    data["elevated"] = platform::isElevated();
    data["pid"] = Json::UInt(::getpid());
    return true;
}

bool ServiceStatus(const Json::Value &, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    ServiceInfo info;
    // The query comes before any write to data, so a failure leaves the reply as it was passed in.
    const platform::Error code = QueryServiceInfo(info);
    if (code != platform::kOk) {
        err = code;
        msg = "QueryServiceStatus failed";
        return false;
    }
    data["installed"] = info.installed;
    data["running"] = info.running;
    data["state"] = Json::UInt(info.state);
    data["startType"] = Json::UInt(info.startType);
    data["processId"] = Json::UInt(info.processId);
    return true;
}

bool SystemInfo(const Json::Value &, Json::Value &data, std::uint32_t &, std::string &)
{
    data["osVersion"] = OsVersionText();
    data["account"] = GetProcessAccount();
    data["elevated"] = platform::isElevated();
    data["runningAsService"] = RunningAsService();
    data["session"] = Json::UInt(ActiveConsoleSession());
    utsname names {};
    const std::string machine = ::uname(&names) == 0 ? names.machine : "";
    // A failed uname gives an empty machine and is reported as "x64", like "x86_64"; other names,
    // such as "aarch64", pass unchanged.
    data["arch"] = machine == "x86_64" || machine.empty() ? "x64" : machine;
    return true;
}

} // namespace svccmd

std::string OsVersionText()
{
    utsname names {};
    if (::uname(&names) != 0) {
        return "unknown";
    }
    unsigned long major = 0, minor = 0, build = 0;
    // Parsing stops at the first mismatch: "6.8.0-45-generic" yields three numbers, while
    // "6.8-rc1" yields two and becomes "6.8.0".
    const int n = std::sscanf(names.release, "%lu.%lu.%lu", &major, &minor, &build);
    if (n < 2) {
        return "unknown";
    }
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(n == 3 ? build : 0);
}

std::string GetProcessAccount()
{
    const std::string name = platform::currentUserName();
    return name.empty() ? std::string("?") : name;
}

std::uint32_t ActiveConsoleSession()
{
    std::string text;
    if (platform::readWholeFile("/sys/class/tty/tty0/active", text, 64) != platform::kOk) {
        return 0;
    }
    // "tty2\n" -> 2
    std::uint32_t n = 0;
    // Tells the letters before the number from the end of it: "tty12" skips "tty", then builds 1
    // and 12. Without a digit the result stays 0.
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + std::uint32_t(c - '0');
            digits = true;
        } else if (digits) {
            break;
        }
    }
    return n;
}
