/*
 * Reads and writes one section of a settings file, finds out which version an install folder holds
 * and tests whether a folder accepts new files. The overloads without a file argument locate it
 * through userDataRoot. That function calls probeWritable while holding its own mutex, so the
 * probe must not ask for the settings path, or it would lock the same mutex twice.
 */
#include "shared/update/settings/UpdateSettings.h"

#include "platform/fs/AtomicFile.h"

#include "platform/fs/Paths.h"
#include "platform/process/Process.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/EngineText.h"
#include "shared/update/settings/ProfileIni.h"
#include "shared/update/settings/UserDataRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace update_engine {

namespace {
const char kSection[] = "update";
const char kProbeName[] = ".dvupdate_write_probe";
constexpr std::size_t kMaxSettingUnits = 511;
} // namespace

std::string settingsFilePath() { return joinPath(userDataRoot(), "dvconfig.dat"); }

std::string readUpdateSetting(const std::string &settingsFile, const std::string &key, const std::string &fallback)
{
    std::string value;
    if (!readProfileValue(settingsFile, kSection, key, value))
        value = fallback;
    // The cut applies to the fallback as well as to a stored value.
    return truncateToUtf16Units(value, kMaxSettingUnits);
}

std::string readUpdateSetting(const std::string &key, const std::string &fallback)
{
    return readUpdateSetting(settingsFilePath(), key, fallback);
}

bool writeUpdateSetting(const std::string &settingsFile, const std::string &version)
{
    if (!createDirectories(parentPath(settingsFile)))
        return false;
    // Filled by the writer but not passed on; callers learn only that the write failed.
    std::string error;
    return writeProfileValue(settingsFile, kSection, "skipped-version", version, error);
}

bool writeUpdateSetting(const std::string &version) { return writeUpdateSetting(settingsFilePath(), version); }

bool detectInstalledVersion(const std::string &installDir, InstalledVersion &out)
{
    out = InstalledVersion();
    const std::string marker = joinPath(installDir, ".dvversion");
    if (platform::isRegularFile(marker)) {
        std::string bytes;
        std::string error;
        // An unreadable, empty or unparsable marker is no final answer: the program file is asked
        // next.
        if (readFileBytes(marker, bytes, error) && !bytes.empty() && parseVersion(bytes, out.version)) {
            out.source = "marker";
            return true;
        }
    }
    const std::string program = joinPath(installDir, platform::programFileName(platform::Program::Desktop));
    if (fileVersionOf(program, out.version)) {
        out.source = "file";
        return true;
    }
    // Reset again, so that nothing a failed attempt may have put into `out` reaches the caller.
    out = InstalledVersion();
    return false;
}

bool probeWritable(const std::string &folder)
{
    if (folder.empty())
        return false;
    // An unnamed file is deleted with its last handle and never shows in the folder.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // These codes can mean that the kernel or filesystem lacks unnamed files, so the named probe
    // decides. Others, such as EACCES or EROFS, are already the answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    // Filesystems without unnamed files: a probe of a unique name, removed at
    // once. Nothing planted under the probe's name is opened or waited on.
    std::string probe;
    if (platform::writeTempBeside(joinPath(folder, kProbeName), std::string(), 0600, probe) != platform::kOk)
        return false;
    ::unlink(probe.c_str());
    return true;
}

} // namespace update_engine
