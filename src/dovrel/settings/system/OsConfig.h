#pragma once
// The operating-system tweaks the settings centre applies directly when the
// program runs elevated: the remote-desktop port with its firewall rules, two
// security options, the insecure-guest-logon policy, and the desktop context
// menu entry of the graphics driver's control software. Status codes as in
// Universal/HResult.h: 0 or 1 for success, negative for failure.
#include "Universal/Firewall.h"
#include "Universal/LocalGroupPolicy.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace dovrel {

// Where the tweaks live; the settings centre's way through the service
// changes the same places.
inline constexpr char kRdpKey[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp";
inline constexpr char kRdpTcpRule[] = "RDPPORTLatest-TCP-In";
inline constexpr char kRdpUdpRule[] = "RDPPORTLatest-UDP-In";
inline constexpr std::uint16_t kDefaultRdpPort = 3389;
inline constexpr char kBlockedKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked";
inline constexpr char kAmdEntryData[] = "AMD Software : Adrenalin Edition";

class OsConfig {
public:
    // Initialises the group policy part and the firewall part. A part that
    // succeeded stays initialised, so a later call retries only the part that
    // failed. kEFail once fully initialised.
    long Initialize();

    // Writes the port to the remote-desktop key (made when missing), then
    // replaces the inbound TCP and UDP rules for it; the default port 3389
    // removes both rules instead. Port 0: kEInvalidArg, nothing written. A failed rule change is
    // the result; the port stays written.
    long SetRemoteDesktopConnectionPort(std::uint16_t port);
    long SetLimitBlankPasswordUse(bool enable);
    long SetEnableLUA(bool enable);
    long SetAllowInsecureGuestAuth(universal::PolicyState state);
    // true shows the entry (removes it from the blocked shell extensions),
    // false hides it. Without the package: showing answers kSFalse, hiding kEFail.
    long EnableDesktopContextMenuForAMD(bool enable);
    // The same for the entry of a handler id found earlier; an empty id is kEFail.
    long EnableDesktopContextMenuForAMD(const std::string &identifier, bool enable);

private:
    long EnableDesktopContextMenu(const std::string &valueName, const std::string &data, bool enable);
    long GetAdvancedMicroDevicesIncGuidString(std::string &identifier);
    long GetSurrogateAppId(const std::string &path, std::string &value);

    std::atomic<bool> initialized_ {false};
    bool policyReady_ = false;
    universal::LocalGroupPolicy policy_;
    universal::Firewall firewall_;
};

// The surrogate application id of the first package of the graphics
// driver's software under HKCR\PackagedCom\Package that has one (servers "0"
// then "1", REG_SZ only); false when none has.
bool findAmdSurrogateAppId(std::string &identifier);

} // namespace dovrel
