/*
 * Completes the options of a run from stored settings, the install folder's profile and defaults,
 * keeping given values except for an unusable work folder. The folders are settled first, since
 * later steps read from them or log into them.
 */
#include "updater/UpdaterStartup.h"

#include "platform/process/Process.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/EngineText.h"
#include "shared/update/settings/ProfileIni.h"
#include "shared/update/settings/UpdateLog.h"
#include "shared/update/settings/UpdateSettings.h"
#include "shared/update/settings/UserDataRoot.h"
#include "updater/check/UpdateCheck.h"

namespace updater {

using namespace update_engine;

namespace {

// Limit in UTF-16 units for a cid read from the profile; one from the command line or the settings
// is not cut.
constexpr std::size_t kProfileValueUnits = 511;

bool usableFolder(const std::string &folder)
{
    return createDirectories(folder) && probeWritable(folder);
}

} // namespace

std::string chooseWorkDir(const std::string &requested, const std::string &installDir)
{
    const std::string workDir = requested.empty() ? joinPath(userDataRoot(), "Update") : requested;
    if (usableFolder(workDir))
        return workDir;
    // Without an install folder the fallback is relative to the current directory.
    const std::string candidate = installDir.empty() ? std::string("Update") : joinPath(installDir, "Update");
    return usableFolder(candidate) ? candidate : workDir;
}

void resolveStartupOptions(UpdaterOptions &options)
{
    if (options.install_dir.empty())
        options.install_dir = parentPath(platform::ownExecutablePath());
    options.work_dir = chooseWorkDir(options.work_dir, options.install_dir);
    if (options.channel.empty())
        options.channel = readUpdateSetting("channel", "stable");
    // A stored but empty channel counts as none.
    if (options.channel.empty())
        options.channel = "stable";
    if (options.cid.empty())
        options.cid = readUpdateSetting("cid", std::string());
    if (options.cid.empty()) {
        std::string cid;
        if (readProfileValue(joinPath(options.install_dir, "dvconfig.dat"), "update", "cid", cid))
            options.cid = truncateToUtf16Units(cid, kProfileValueUnits);
    }
    // Comes after channel and cid because the default address is built from them.
    if (options.manifest_url.empty())
        options.manifest_url = defaultManifestUrl(options.channel, options.cid);
    createDirectories(options.work_dir);
    openDailyLog(options.work_dir);
}

} // namespace updater
