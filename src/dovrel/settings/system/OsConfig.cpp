/*
 * Applies machine-wide settings: the remote-desktop port with its firewall rules, policy values,
 * and the blocked list that hides the AMD desktop menu entry. The three policy setters answer
 * kEFail until Initialize has succeeded; the other calls do not test that flag. The menu calls
 * need the handler's id, which is looked up among the packaged COM classes or passed in by the
 * caller, and then add or delete a value of that name.
 */
#include "dovrel/settings/system/OsConfig.h"

#include "Universal/HResult.h"
#include "platform/Firewall.h"
#include "platform/registry/Registry.h"

#include <vector>

namespace dovrel {

using platform::Hive;
using platform::Registry;
using universal::failed;
using universal::hresultFromWin32;

namespace {

const char *const kPackageKey = "PackagedCom\\Package";
const std::string kAmdPrefix = "AdvancedMicroDevicesInc";

bool isAmdPackage(const std::string &name)
{
    // Case-sensitive, and only the start counts: whatever follows the prefix in the package name
    // is ignored.
    return name.size() >= kAmdPrefix.size() && name.compare(0, kAmdPrefix.size(), kAmdPrefix) == 0;
}

std::string serverPath(const std::string &package, const char *server)
{
    // For server "0" of package P this gives PackagedCom\Package\P\Server\0, relative to the
    // classes root.
    return std::string(kPackageKey) + "\\" + package + "\\Server\\" + server;
}

} // namespace

long OsConfig::Initialize()
{
    if (initialized_) {
        return universal::kEFail;
    }
    if (!policyReady_) {
        const long hr = policy_.Initialize(std::string());
        if (failed(hr)) {
            return hr;
        }
        policyReady_ = true;
    }
    // The firewall object answers for its own state, whereas the policy part's success has to be
    // remembered in policyReady_.
    if (!firewall_.initialized()) {
        const long hr = firewall_.Initialize(std::string());
        if (failed(hr)) {
            return hr;
        }
    }
    // Set last, so the policy setters keep refusing while either part is still missing.
    initialized_ = true;
    return universal::kSOk;
}

long OsConfig::SetRemoteDesktopConnectionPort(std::uint16_t port)
{
    if (port == 0) {
        return universal::kEInvalidArg;
    }
    // A fresh machine hive has no remote-desktop key yet: it is made with
    // the value, as the service does.
    const platform::Error err = Registry::setDword(Hive::LocalMachine, kRdpKey, "PortNumber", port);
    if (err != platform::kOk) {
        return hresultFromWin32(err);
    }
    if (port == kDefaultRdpPort) {
        // Back on the default port the two rules have nothing left to open.
        for (const char *name : {kRdpTcpRule, kRdpUdpRule}) {
            const platform::Error removed = platform::Firewall::removeRule(name);
            // A rule that is already gone counts as removed, so setting the default port twice
            // succeeds both times. Any other error ends the loop, and a failure on the TCP rule
            // leaves the UDP rule untouched.
            if (removed != platform::kOk && removed != platform::kFileNotFound && removed != platform::kNotFound) {
                return hresultFromWin32(removed);
            }
        }
        return universal::kSOk;
    }
    universal::FwRule rule;
    rule.name = kRdpTcpRule;
    rule.protocol = platform::kFwProtocolTcp;
    rule.localPorts = std::to_string(port);
    rule.inbound = true;
    rule.enabled = true;
    rule.profiles = platform::kFwProfileEvery;
    rule.allow = true;
    const long tcp = firewall_.Add(rule);
    // The same rule object is reused: port, direction, profiles and action carry over, and only
    // name and protocol change.
    rule.name = kRdpUdpRule;
    rule.protocol = platform::kFwProtocolUdp;
    // Added even when the TCP rule failed, so one failure does not cost the other rule. If both
    // fail, the TCP status is the one returned.
    const long udp = firewall_.Add(rule);
    return failed(tcp) ? tcp : failed(udp) ? udp : universal::kSOk;
}

long OsConfig::SetLimitBlankPasswordUse(bool enable)
{
    return initialized_ ? policy_.SetSecPolicy("LimitBlankPasswordUse", enable) : universal::kEFail;
}

long OsConfig::SetEnableLUA(bool enable)
{
    return initialized_ ? policy_.SetSecPolicy("EnableLUA", enable) : universal::kEFail;
}

long OsConfig::SetAllowInsecureGuestAuth(universal::PolicyState state)
{
    return initialized_ ? policy_.SetPolicy("AllowInsecureGuestAuth", state) : universal::kEFail;
}

long OsConfig::EnableDesktopContextMenuForAMD(bool enable)
{
    std::string identifier;
    if (failed(GetAdvancedMicroDevicesIncGuidString(identifier))) {
        // Any failed lookup ends here, not just a missing package. With no entry to show there is
        // nothing to undo, hence the success code kSFalse; hiding cannot be done without an id.
        return enable ? universal::kSFalse : universal::kEFail;
    }
    return EnableDesktopContextMenu(identifier, kAmdEntryData, enable);
}

long OsConfig::EnableDesktopContextMenuForAMD(const std::string &identifier, bool enable)
{
    return identifier.empty() ? universal::kEFail : EnableDesktopContextMenu(identifier, kAmdEntryData, enable);
}

long OsConfig::EnableDesktopContextMenu(const std::string &valueName, const std::string &data, bool enable)
{
    // Made first for both directions, so that a delete does not fail merely because the key was
    // never there. A value's presence under the handler id is what blocks the entry; the data is
    // only a label.
    platform::Error err = Registry::createKey(Hive::LocalMachine, kBlockedKey);
    if (err == platform::kOk) {
        err = enable ? Registry::deleteValue(Hive::LocalMachine, kBlockedKey, valueName)
                     : Registry::setString(Hive::LocalMachine, kBlockedKey, valueName, data);
    }
    return hresultFromWin32(err);
}

long OsConfig::GetAdvancedMicroDevicesIncGuidString(std::string &identifier)
{
    std::vector<std::string> packages;
    const platform::Error err = Registry::enumKeys(Hive::ClassesRoot, kPackageKey, packages);
    if (err != platform::kOk) {
        return hresultFromWin32(err);
    }
    for (const std::string &package : packages) {
        // Tested before the prefix, so an overlong name of any package listed ahead of the match
        // ends the search.
        if (package.size() > 254) {
            return universal::kEFail; // longer than the name buffer
        }
        if (!isAmdPackage(package)) {
            continue;
        }
        // Only the first matching package is tried.
        const long hr = GetSurrogateAppId(serverPath(package, "0"), identifier);
        // Server "1" is asked only when reading "0" fails, and its status then becomes the result.
        return failed(hr) ? GetSurrogateAppId(serverPath(package, "1"), identifier) : hr;
    }
    return universal::kEFail;
}

long OsConfig::GetSurrogateAppId(const std::string &path, std::string &value)
{
    std::string text;
    const platform::Error err = Registry::getString(Hive::ClassesRoot, path, "SurrogateAppId", text);
    if (err != platform::kOk) {
        return hresultFromWin32(err);
    }
    // Without a NUL, find gives npos and substr keeps the whole text. On a failed read the
    // caller's value stays untouched.
    value = text.substr(0, text.find('\0'));
    return universal::kSOk;
}

// Unlike the member lookup, this one goes on to later matching packages and insists on a plain
// string that is not empty. The identifier is written only when true is returned.
bool findAmdSurrogateAppId(std::string &identifier)
{
    std::vector<std::string> packages;
    if (Registry::enumKeys(Hive::ClassesRoot, kPackageKey, packages) != platform::kOk) {
        return false;
    }
    for (const std::string &package : packages) {
        if (!isAmdPackage(package)) {
            continue;
        }
        for (const char *server : {"0", "1"}) {
            platform::RegValue value;
            if (Registry::getValue(Hive::ClassesRoot, serverPath(package, server), "SurrogateAppId", value)
                    != platform::kOk
                || value.type != platform::RegType::Sz) {
                // Moves on to server "1" of the same package, or to the next package after that.
                continue;
            }
            const std::string text = value.text.substr(0, value.text.find('\0'));
            if (!text.empty()) {
                identifier = text;
                return true;
            }
            break; // this package's identifier is empty: go on with the next package
        }
    }
    return false;
}

} // namespace dovrel
