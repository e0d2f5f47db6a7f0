/*
 * Reads the screen saver's settings from the registry and logs the system policies that bear on
 * locking. LoadSaverSettings combines the current user's desktop values with the program's own key
 * and replaces missing or too small values, so the caller gets a usable structure even from an
 * empty registry. LogLockPolicies only reports: it changes neither the policies nor the settings.
 * No state is kept here between calls.
 */
#include "saver/settings/SaverSettings.h"

#include "platform/process/EnvironmentStrings.h"
#include "platform/registry/Registry.h"
#include "saver/settings/SaverLog.h"

#include <cstdlib>

namespace vx {

const char *const kSaverKey = "Software\\VXGlimra";

namespace {

const char *const kDesktopKey = "Control Panel\\Desktop";

// A string value, or the fallback when it is missing, not a string or empty.
std::string readString(const char *key, const char *name, const std::string &fallback)
{
    platform::RegValue stored;
    if (platform::Registry::getValue(platform::Hive::CurrentUser, key, name, stored) != platform::kOk) {
        return fallback;
    }
    std::string value;
    if (stored.type == platform::RegType::Sz) {
        value = stored.text;
    } else if (stored.type == platform::RegType::ExpandSz) {
        value = platform::expandEnvironmentStrings(stored.text);
    } else {
        return fallback;
    }
    // Text from the first NUL on is dropped. A value that begins with one becomes empty and so
    // yields the fallback, as does an expandable string that expands to nothing.
    const std::size_t nul = value.find('\0');
    if (nul != std::string::npos) {
        value.resize(nul);
    }
    // A string of fewer than two bytes (with its terminator) is an empty one.
    return value.empty() ? fallback : value;
}

bool readDword(platform::Hive hive, const char *key, const char *name, std::uint32_t &out)
{
    return platform::Registry::getDword(hive, key, name, out) == platform::kOk;
}

// A switch kept as a decimal string, or as a number when the string is missing or empty.
bool readStringOrNumberSwitch(const char *name, bool fallback)
{
    // The empty fallback makes a missing value, an empty one and one of another type look alike,
    // so a switch stored as a number reaches the second read below.
    const std::string text = readString(kDesktopKey, name, std::string());
    if (!text.empty()) {
        // A string that is not empty settles the matter even when it is no number: "yes" converts
        // to 0 and means off, without a look at the fallback.
        return DecimalValueOf(text) != 0;
    }
    std::uint32_t number = 0;
    if (readDword(platform::Hive::CurrentUser, kDesktopKey, name, number)) {
        return number != 0;
    }
    return fallback;
}

} // namespace

// Leading digits count and the rest is ignored: "90s" gives 90, "abc" gives 0. Callers cannot tell
// a bad text from a real zero.
std::int32_t DecimalValueOf(const std::string &text)
{
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

SaverSettings LoadSaverSettings()
{
    SaverSettings s;
    s.active = readStringOrNumberSwitch("ScreenSaveActive", true);
    s.timeoutSeconds = DecimalValueOf(readString(kDesktopKey, "ScreenSaveTimeOut", "600"));
    // A value below a minute goes back to the default, not up to the limit: "30", "0" and "abc"
    // all become 600, while "60" stays.
    if (s.timeoutSeconds < 60) {
        s.timeoutSeconds = 600;
    }
    s.secure = readStringOrNumberSwitch("ScreenSaverIsSecure", true);
    s.webRoot = readString(kSaverKey, "WebRoot", std::string());
    s.startPage = readString(kSaverKey, "StartPage", "index.html");
    std::uint32_t number = 0;
    // `number` is shared by the reads below, so it is used only after a read that succeeded. Here
    // a missing value means on.
    s.keepDisplayOn = readDword(platform::Hive::CurrentUser, kSaverKey, "KeepDisplayOn", number) ? number != 0 : true;
    // When the value is missing, the member keeps its initial value, and the lower limit below
    // applies to that as well. A stored 0xFFFFFFFF turns into -1 in the cast and is then raised to
    // 2.
    if (readDword(platform::Hive::CurrentUser, kSaverKey, "MouseThreshold", number)) {
        s.mouseThreshold = static_cast<std::int32_t>(number);
    }
    if (s.mouseThreshold < 2) {
        s.mouseThreshold = 2;
    }
    if (readDword(platform::Hive::CurrentUser, kSaverKey, "StartGraceMs", number)) {
        s.startGraceMs = static_cast<std::int32_t>(number);
    }
    // Zero is allowed here and means no grace time; only values that turn negative in the cast are
    // raised.
    if (s.startGraceMs < 0) {
        s.startGraceMs = 0;
    }
    return s;
}

void LogLockPolicies(bool keepDisplayOn)
{
    std::uint32_t inactivity = 0, goodbye = 0, lockDisabled = 0;
    // A stored 0 counts as no limit, the same as a missing value, so it causes no warning below.
    const bool hasInactivity = readDword(platform::Hive::LocalMachine,
                                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                                         "InactivityTimeoutSecs", inactivity) && inactivity != 0;
    const bool dynamicLock = readDword(platform::Hive::CurrentUser, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                       "EnableGoodbye", goodbye) && goodbye != 0;
    const bool lockWsDisabled = readDword(platform::Hive::LocalMachine,
                                          "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                          "DisableLockWorkstation", lockDisabled) && lockDisabled != 0;
    // The number is used only when the policy is in force; otherwise the line shows 0 s.
    const unsigned seconds = hasInactivity ? inactivity : 0u;
    SaverLog("lock policy: inactivityLimit=%d (%u s) dynamicLock=%d lockWsDisabled=%d keepDisplayOn=%d",
             hasInactivity ? 1 : 0, seconds, dynamicLock ? 1 : 0, lockWsDisabled ? 1 : 0, keepDisplayOn ? 1 : 0);
    if (hasInactivity) {
        SaverLog("WARNING: 系统策略强制空闲 %u 秒后锁屏，屏保无法阻止", seconds);
    }
}

} // namespace vx
