/*
 * Writes and reads the machine-wide NoLockScreen policy value. setNoLockScreen picks one of two
 * routes by the process's rights: an elevated process writes the registry itself, any other asks
 * the service through the current LockScreenServiceClient. That client is the built-in one unless
 * setLockScreenServiceClient has put another in its place. readNoLockScreen goes to the registry
 * directly and involves no service.
 */
#include "dovrel/settings/saver/LockScreenSwitch.h"

#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>

const char kNoLockScreenKey[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization";
const char kNoLockScreenValue[] = "NoLockScreen";

namespace {

LockScreenServiceClient g_realClient;
// Not owned: a client installed here must stay alive until it is replaced or reset with nullptr.
LockScreenServiceClient *g_client = nullptr;

} // namespace

bool LockScreenServiceClient::probe()
{
    return probeService();
}

ServiceReply LockScreenServiceClient::registrySet(const std::string &hive, const std::string &key,
                                                  const std::string &value, const std::string &type,
                                                  const Json::Value &data)
{
    return serviceRegistrySet(hive, key, value, type, data);
}

bool LockScreenServiceClient::ensureService(DeskSettingsDlg &page, QString *error)
{
    return page.ensureService(error);
}

LockScreenServiceClient &lockScreenServiceClient()
{
    return g_client ? *g_client : g_realClient;
}

void setLockScreenServiceClient(LockScreenServiceClient *client)
{
    g_client = client;
}

// The routes do not back each other up: a failed direct write is reported, not retried through the
// service, and an installed client sees no call when the process is elevated. `error` is left
// untouched on success.
bool setNoLockScreen(bool on, QString *error)
{
    if (isProcessElevated()) {
        // The key may not exist yet, so it is created before the value is set; a failure here
        // skips the write and its code is the one reported.
        platform::Error result =
            platform::Registry::createKey(platform::Hive::LocalMachine, kNoLockScreenKey, platform::RegView::View64);
        if (result == platform::kOk) {
            result = platform::Registry::setDword(platform::Hive::LocalMachine, kNoLockScreenKey, kNoLockScreenValue,
                                                  on ? 1u : 0u, platform::RegView::View64);
        }
        if (result == platform::kOk) {
            return true;
        }
        if (error) {
            *error = QStringLiteral("err=%1").arg(result);
        }
        return false;
    }
    LockScreenServiceClient &client = lockScreenServiceClient();
    if (!client.probe()) {
        if (error) {
            *error = QCoreApplication::translate("DeskSettingsDlg", "Dovrel 服务未运行");
        }
        return false;
    }
    const ServiceReply reply =
        client.registrySet("HKLM", kNoLockScreenKey, kNoLockScreenValue, "dword", Json::UInt(on ? 1 : 0));
    if (reply.ok) {
        return true;
    }
    if (error) {
        *error = reply.toText();
    }
    return false;
}

bool readNoLockScreen()
{
    // Any failed read, such as a missing key or value, gives the same false as a stored 0. The
    // 64-bit view matches the one the direct write uses.
    std::uint32_t value = 0;
    return platform::Registry::getDword(platform::Hive::LocalMachine, kNoLockScreenKey, kNoLockScreenValue, value,
                                        platform::RegView::View64) == platform::kOk &&
           value != 0;
}
