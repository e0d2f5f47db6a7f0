#include "platform/fs/KnownFolders.h"

#include "platform/fs/Paths.h"
#include "platform/process/Process.h"
#include "platform/fs/UserDirs.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string envOr(const char *name, const std::string &fallback)
{
    const char *v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

constexpr int kRuntimeDirTries = 16;

// A real folder (not a link) of this user that nobody else may enter; a
// folder of ours that others may enter is closed first.
bool isPrivateFolder(const std::string &dir)
{
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    return (st.st_mode & 077) == 0 || ::chmod(dir.c_str(), 0700) == 0;
}

// The desktop from user-dirs.dirs; a desktop folder equal to HOME means "not set".
std::string desktopFromUserDirs()
{
    const std::string dir = configuredUserDir("DESKTOP");
    return dir == normalizePath(homeDir()) ? std::string() : dir;
}

} // namespace

std::string homeDir()
{
    const char *home = std::getenv("HOME");
    if (home && *home) {
        return normalizePath(home);
    }
    if (const passwd *pw = ::getpwuid(::getuid())) {
        return normalizePath(pw->pw_dir);
    }
    return "/";
}

std::string configHome()
{
    return normalizePath(envOr("XDG_CONFIG_HOME", joinPath(homeDir(), ".config")));
}

std::string localAppData()
{
    return normalizePath(envOr("XDG_DATA_HOME", joinPath(homeDir(), ".local/share")));
}

std::string userDesktop()
{
    const std::string fromDirs = desktopFromUserDirs();
    return fromDirs.empty() ? joinPath(homeDir(), "Desktop") : fromDirs;
}

std::string publicDesktop()
{
    return normalizePath(envOr("DOVREL_PUBLIC_DESKTOP", "/var/lib/dovrel/PublicDesktop"));
}

std::string tempDir()
{
    return normalizePath(envOr("TMPDIR", "/tmp"));
}

std::string programDir()
{
    return parentPath(ownExecutablePath());
}

std::string runtimeDir()
{
    const char *v = std::getenv("XDG_RUNTIME_DIR");
    if (v && *v) {
        return normalizePath(v);
    }
    // No runtime folder: a private one under the temp folder, owned by us.
    // The temp folder is shared, so another user may have taken the name
    // first (as a folder of theirs or a link): such a name is skipped. Every
    // process of the user walks the same names and settles on the same one.
    const std::string base = joinPath(tempDir(), "dovrel-runtime-" + std::to_string(::getuid()));
    for (int i = 0; i < kRuntimeDirTries; ++i) {
        const std::string dir = i == 0 ? base : base + "-" + std::to_string(i);
        ::mkdir(dir.c_str(), 0700);
        if (isPrivateFolder(dir)) {
            return dir;
        }
    }
    const std::string dir = joinPath(homeDir(), ".dovrel-runtime");
    ::mkdir(dir.c_str(), 0700);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

std::string machineStateDir()
{
    return "/var/lib/dovrel";
}

} // namespace platform
