/*
 * Writes the desktop background menu entry and the application identity to the registry, and looks
 * up the desktop folders. The menu entry is a key with a command subkey: registering fills both,
 * the registered check looks at the subkey alone, and removing deletes the whole tree. When a
 * machine-wide entry cannot be deleted, removing leaves a current-user key without that subkey, so
 * the entry still counts as not registered. Nothing is cached here; each call asks the registry or
 * the platform layer again.
 */
#include "dovrel/core/shell/ShellIntegration.h"

#include "dovrel/core/shell/ShellChangeNotify.h"
#include "platform/fs/KnownFolders.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>

using platform::Hive;
using platform::Registry;

const char *const kDesktopMenuKey = "Software\\Classes\\DesktopBackground\\Shell\\Dovrel";

namespace {

const char *const kAppUserModelIdKey = "Software\\Classes\\AppUserModelId\\DovrelPlus";

std::string commandKey()
{
    return std::string(kDesktopMenuKey) + "\\command";
}

// Windows error codes are printed signed, as the registry API returns them.
QString withCode(const QString &text, platform::Error err)
{
    // A code with the top bit set comes out negative: 0x80070005 is shown as -2147024891.
    return text.arg(static_cast<qint32>(err));
}

QString writeFailedText(platform::Error err)
{
    return withCode(QCoreApplication::translate("ShellIntegration", "写注册表失败（err=%1）"), err);
}

} // namespace

QString exePath()
{
    return QString::fromStdString(platform::ownExecutablePath());
}

QString productDisplayName()
{
    return QCoreApplication::translate("GlobalStrings", "Dovrel");
}

QString desktopMenuText()
{
    const QString text = QCoreApplication::translate("ShellIntegration", "开启") + productDisplayName();
    return text.isEmpty() ? QStringLiteral("Dovrel") : text;
}

bool registerDesktopMenu(const QString &programPath, QString *error)
{
    const std::string key = kDesktopMenuKey;
    platform::Error err = Registry::createKey(Hive::CurrentUser, key);
    if (err != platform::kOk) {
        if (error) {
            *error = writeFailedText(err);
        }
        return false;
    }
    const std::string program = programPath.toStdString();
    Registry::setString(Hive::CurrentUser, key, "", desktopMenuText().toStdString());
    // An earlier unregisterDesktopMenu may have left this value to hide a machine-wide entry; if
    // it stayed, the entry written here would be marked hidden too.
    Registry::deleteValue(Hive::CurrentUser, key, "LegacyDisable");
    Registry::setString(Hive::CurrentUser, key, "Icon", program);
    Registry::setString(Hive::CurrentUser, key, "Position", "Top");

    err = Registry::createKey(Hive::CurrentUser, commandKey());
    if (err == platform::kOk) {
        // The quotes keep a path with spaces together as one program name when the command line is
        // split.
        err = Registry::setString(Hive::CurrentUser, commandKey(), "", "\"" + program + "\"");
    }
    if (err != platform::kOk) {
        if (error) {
            *error = writeFailedText(err);
        }
        return false;
    }
    return true;
}

bool unregisterDesktopMenu(QString *error)
{
    if (error) {
        error->clear();
    }
    const std::string key = kDesktopMenuKey;
    platform::Error err = Registry::deleteTree(Hive::CurrentUser, key);
    // A delete that reports success while the key is still there is turned into an error, so true
    // is not returned for an entry that remains.
    if (err == platform::kOk && Registry::keyExists(Hive::CurrentUser, key)) {
        err = platform::kAccessDenied;
    }
    // A key that was not found counts as removed, so calling this twice is harmless.
    if (err != platform::kOk && err != platform::kFileNotFound) {
        if (error) {
            *error = withCode(QCoreApplication::translate("ShellIntegration", "删注册表失败（err=%1）"), err);
        }
        return false;
    }

    // Deleting under the machine hive can be refused to a normal user; the result is not used, as
    // only the key's presence afterwards decides.
    Registry::deleteTree(Hive::LocalMachine, key);
    if (!Registry::keyExists(Hive::LocalMachine, key)) {
        return true;
    }
    // A machine-wide entry of an older version stays: hide it for this user.
    err = Registry::createKey(Hive::CurrentUser, key);
    if (err == platform::kOk) {
        // The current user's key, deleted above, exists again just to carry this value;
        // registerDesktopMenu takes the value away when the entry is wanted.
        err = Registry::setString(Hive::CurrentUser, key, "LegacyDisable", "");
    }
    if (err == platform::kOk) {
        // A command subkey left here would make isDesktopMenuRegistered report the hidden entry as
        // registered.
        Registry::deleteTree(Hive::CurrentUser, commandKey());
        if (Registry::keyExists(Hive::CurrentUser, commandKey())) {
            err = platform::kAccessDenied;
        }
    }
    if (err != platform::kOk) {
        if (error) {
            *error = withCode(QCoreApplication::translate("ShellIntegration",
                                                          "已移除当前用户的菜单项，但老版本在系统里留下的同名项清不掉"
                                                          "（err=%1），需要以管理员身份运行一次本程序。"),
                              err);
        }
        return false;
    }
    return true;
}

bool isDesktopMenuRegistered()
{
    return Registry::keyExists(Hive::CurrentUser, commandKey());
}

bool registerAppUserModelId()
{
    if (Registry::createKey(Hive::CurrentUser, kAppUserModelIdKey) != platform::kOk) {
        return false;
    }
    bool ok = Registry::setString(Hive::CurrentUser, kAppUserModelIdKey, "DisplayName",
                                  productDisplayName().toStdString()) == platform::kOk;
    const std::string program = platform::ownExecutablePath();
    if (!program.empty()) {
        // The write stands left of "&& ok", so the icon is still written when the display name
        // failed.
        ok = Registry::setString(Hive::CurrentUser, kAppUserModelIdKey, "IconUri", program) == platform::kOk && ok;
    }
    return ok;
}

QString knownFolderPath(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::Desktop: return QString::fromStdString(platform::userDesktop());
    case KnownFolder::PublicDesktop: return QString::fromStdString(platform::publicDesktop());
    }
    return QString();
}

void notifyDesktopFoldersChanged()
{
    for (KnownFolder folder : {KnownFolder::Desktop, KnownFolder::PublicDesktop}) {
        const QString path = knownFolderPath(folder);
        if (!path.isEmpty()) {
            notifyShellChange(ShellChange::UpdateDir, path);
        }
    }
}
