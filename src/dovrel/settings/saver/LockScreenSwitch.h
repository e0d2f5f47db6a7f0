#pragma once
// The machine policy that skips the lock-screen picture after locking:
// HKLM SOFTWARE\Policies\Microsoft\Windows\Personalization, DWORD NoLockScreen.
#include "dovrel/core/service/ServiceClient.h"

#include <QString>

class DeskSettingsDlg;

// The key and value name of the policy.
extern const char kNoLockScreenKey[];
extern const char kNoLockScreenValue[];

// How the switch reaches the service: the pipe client's probe and
// registry.set, and the page's question that installs the service. Tests
// install their own client to watch or script the calls.
class LockScreenServiceClient {
public:
    virtual ~LockScreenServiceClient() = default;
    // probeService (300 ms).
    virtual bool probe();
    // serviceRegistrySet (5000 ms).
    virtual ServiceReply registrySet(const std::string &hive, const std::string &key, const std::string &value,
                                     const std::string &type, const Json::Value &data);
    // The page's ensureService: the service answers, or the user had it
    // installed and started; "" in `error` when the user declined.
    virtual bool ensureService(DeskSettingsDlg &page, QString *error);
};

// The client the switch uses; nullptr restores the real one.
LockScreenServiceClient &lockScreenServiceClient();
void setLockScreenServiceClient(LockScreenServiceClient *client);

// Writes 1 (on) or 0 (off); never deletes the value. Elevated, directly;
// otherwise through the service's registry.set after a 300 ms probe. On
// failure `error` (when given) holds "err=<code>", "Dovrel 服务未运行" or the
// service's reply text.
bool setNoLockScreen(bool on, QString *error);

// True when the value reads as a DWORD other than 0.
bool readNoLockScreen();
