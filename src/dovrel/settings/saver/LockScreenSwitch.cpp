#include "dovrel/settings/saver/LockScreenSwitch.h"

#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/saver/SystemPageSeam.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>

const char kNoLockScreenKey[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization";
const char kNoLockScreenValue[] = "NoLockScreen";

bool setNoLockScreen(bool on, QString *error)
{
    if (isProcessElevated()) {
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
    seam_service::ServiceClient &client = seam_service::serviceClient();
    if (!client.probe(300)) {
        if (error) {
            *error = QCoreApplication::translate("DeskSettingsDlg", "Dovrel 服务未运行");
        }
        return false;
    }
    const seam_service::ServiceReply reply =
        client.registrySet(QStringLiteral("HKLM"), QString::fromLatin1(kNoLockScreenKey),
                           QString::fromLatin1(kNoLockScreenValue), QStringLiteral("dword"), QJsonValue(on ? 1 : 0));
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
    std::uint32_t value = 0;
    return platform::Registry::getDword(platform::Hive::LocalMachine, kNoLockScreenKey, kNoLockScreenValue, value,
                                        platform::RegView::View64) == platform::kOk &&
           value != 0;
}
