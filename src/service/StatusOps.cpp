/*
 * Answers "ping" with facts about the running service process, and supplies the account name and
 * console session it reports.
 */
#include "service/StatusOps.h"

#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "service/ServiceRuntime.h"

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

} // namespace svccmd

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
    // Tells whether the number has begun: characters before it are skipped, and the first
    // non-digit after it ends the scan. "tty12\n" gives 1, then 12; a text without digits gives 0.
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
