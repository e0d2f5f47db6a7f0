#include "shared/update/settings/UserDataRoot.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/fs/PlaceNesting.h"
#include "platform/registry/Registry.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/settings/UpdateSettings.h"

#include <mutex>

namespace update_engine {

namespace {
const char kUserPathsKey[] = "Software\\Dovrel\\UserPaths";
}

std::string normalizeDataPath(const std::string &path)
{
    const char *blanks = " \t\r\n";
    const std::size_t first = path.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = path.find_last_not_of(blanks);
    return platform::normalizePath(path.substr(first, last - first + 1));
}

bool isInsideFolder(const std::string &folder, const std::string &path)
{
    const std::string f = normalizeDataPath(folder);
    const std::string p = normalizeDataPath(path);
    if (f.empty() || p.empty())
        return false;
    return platform::pathIsInside(p, f);
}

bool readUserPathsRoot(std::string &out)
{
    out.clear();
    platform::RegValue value;
    if (platform::Registry::getValue(platform::Hive::CurrentUser, kUserPathsKey, "Root", value) != platform::kOk)
        return false;
    if (value.type != platform::RegType::Sz)
        return false;
    // A stored text ends at its first NUL, as the registry's own readers see it.
    out = value.text.substr(0, value.text.find('\0'));
    return !out.empty();
}

std::string defaultDataRoot()
{
    std::string base = localAppDataFolder();
    if (base.empty())
        base = platform::homeDir();
    if (base.empty())
        base = "/";
    return normalizeDataPath(joinPath(base, "Dovrel"));
}

std::string resolveUserDataRoot()
{
    const std::string fallback = defaultDataRoot();
    std::string custom;
    if (!readUserPathsRoot(custom))
        return fallback;
    custom = normalizeDataPath(custom);
    if (custom.empty() || !platform::isAbsolutePath(custom))
        return fallback;
    // The same folder as the default, or nested with it, however the paths
    // lead (a link into the default root is inside it), as the desktop program decides.
    if (platform::placeNesting(custom, fallback) != platform::Nesting::Apart)
        return fallback;
    // A custom root must be a folder we can write into: an existing file of
    // that name or a read-only folder cannot hold the data, and the desktop
    // program refuses both, so the default stays in use here too.
    return createDirectories(custom) && probeWritable(custom) ? custom : fallback;
}

namespace {

std::mutex g_rootMutex;
std::string g_root;    // guarded by g_rootMutex
bool g_rootKnown = false;

} // namespace

std::string userDataRoot()
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    if (!g_rootKnown) {
        g_root = resolveUserDataRoot();
        g_rootKnown = true;
    }
    return g_root;
}

void resetUserDataRootForTest()
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_root.clear();
    g_rootKnown = false;
}

} // namespace update_engine
