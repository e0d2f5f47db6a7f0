/*
 * Registers programs to start with the user's session by keeping a registry value and a launcher
 * file in step. The registry value is the record: isEnabled, programPath and migrate read only
 * that and never look at the file. Enabling writes the value first and the launcher second,
 * undoing the value if the launcher fails. Migration is built from the other methods, so it
 * follows the same order.
 */
#include "platform/shell/Autostart.h"

#include "platform/shell/DesktopLauncher.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"

#include <cctype>
#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {

// The name becomes part of a file name, so a separator or NUL would change which file is written
// or deleted.
bool validName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

const char *Autostart::runKey()
{
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

std::string Autostart::launcherPath(const std::string &name)
{
    if (!validName(name)) {
        return std::string();
    }
    std::string lower = name;
    for (char &c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Lower-casing means that names differing only in ASCII case share one launcher: "Foo" and
    // "foo" both give foo.desktop.
    return joinPath(joinPath(configHome(), "autostart"), lower + ".desktop");
}

bool Autostart::isEnabled(const std::string &name)
{
    RegValue value;
    return validName(name) && Registry::getValue(Hive::CurrentUser, runKey(), name, value) == kOk;
}

std::string Autostart::programPath(const std::string &name)
{
    std::string path;
    if (!validName(name) || Registry::getString(Hive::CurrentUser, runKey(), name, path) != kOk) {
        return std::string();
    }
    return path;
}

Error Autostart::enable(const std::string &name, const std::string &programPath)
{
    // An empty file path stands for a bad name, so both arguments are checked before anything is
    // written.
    const std::string file = launcherPath(name);
    if (file.empty() || programPath.empty()) {
        return kInvalidParameter;
    }
    Error err = Registry::setString(Hive::CurrentUser, runKey(), name, programPath);
    if (err != kOk) {
        return err;
    }
    if (!makeDirs(parentPath(file))) {
        err = kPathNotFound;
    } else {
        LauncherSpec spec;
        spec.name = name;
        spec.target = programPath;
        // Extra lines go into the launcher as they stand. GNOME reads this key as the entry's on
        // switch.
        spec.extraLines.push_back("X-GNOME-Autostart-enabled=true");
        err = writeLauncher(file, spec);
    }
    // Covers a failed directory as well as a failed launcher write. The caller gets that first
    // error; the result of the deletion is not reported.
    if (err != kOk) {
        Registry::deleteValue(Hive::CurrentUser, runKey(), name);
    }
    return err;
}

Error Autostart::disable(const std::string &name)
{
    const std::string file = launcherPath(name);
    if (file.empty()) {
        return kInvalidParameter;
    }
    Error err = Registry::deleteValue(Hive::CurrentUser, runKey(), name);
    // An absent value is the wanted state, so disabling twice succeeds.
    if (err == kFileNotFound || err == kPathNotFound) {
        err = kOk;
    }
    // The launcher is removed even if the registry deletion failed, and the earlier error is the
    // one returned.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT && err == kOk) {
        err = lastError();
    }
    return err;
}

Error Autostart::migrate(const std::string &oldName, const std::string &newName)
{
    if (!validName(oldName) || !validName(newName)) {
        return kInvalidParameter;
    }
    if (!isEnabled(oldName)) {
        return kOk;
    }
    // An existing entry under the new name wins and keeps its own path. Otherwise the new entry is
    // written before the old one is removed, so a failure here leaves the old entry working.
    if (!isEnabled(newName)) {
        const std::string path = programPath(oldName);
        // enable refuses an empty path, so an old value that yields none is not carried over, only
        // removed.
        if (!path.empty()) {
            const Error err = enable(newName, path);
            if (err != kOk) {
                return err;
            }
        }
    }
    return disable(oldName);
}

} // namespace platform
