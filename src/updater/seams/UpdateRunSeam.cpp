/*
 * Gives callers the object that carries out the steps of an update run. updateRunSteps returns the
 * one registered through setUpdateRunSteps or, while none is registered, a fallback that logs each
 * step and turns it down, so a run can reach its end without installing anything.
 */
#include "updater/seams/UpdateRunSeam.h"

#include "shared/update/settings/UpdateLog.h"
#include "updater/ConsoleText.h"

namespace updater {

namespace {

// Logs each call and declines: no copy, no dialog, nothing installed.
class LoggingUpdateRunSteps : public IUpdateRunSteps {
public:
    bool relaunchFromTempCopy(const UpdaterOptions &options, int &) override
    {
        // Both returns are false, so the caller carries on in this process; the test only decides
        // whether the skipped copy is logged. `exitCode` stays unwritten because it counts only
        // with true.
        if (options.from_temp || options.elevated ||
            (options.command != "ui" && options.command != "update" && options.command != "apply"))
            return false;
        update_engine::logLine("WARN", "[seam] relaunchFromTempCopy command=%s: runs in place",
                               options.command.c_str());
        return false;
    }
    void showCheckFailed(const std::string &error) override
    {
        update_engine::logLine("WARN", "[seam] showCheckFailed: %s", error.c_str());
    }
    void showNoUpdate(const std::string &installedVersion) override
    {
        update_engine::logLine("WARN", "[seam] showNoUpdate installed=%s", installedVersion.c_str());
    }
    PromptAnswer promptForUpdate(const ManifestCheck &check) override
    {
        update_engine::logLine("WARN", "[seam] promptForUpdate version=%s: later", check.manifest.version.c_str());
        return PromptAnswer::Later;
    }
    int continueAfterCheck(UpdaterOptions &options, const ManifestCheck &check) override
    {
        update_engine::logLine("WARN", "[seam] continueAfterCheck command=%s version=%s: not installed",
                               options.command.c_str(), check.manifest.version.c_str());
        // The log line alone would leave a console user without a reason for the exit code.
        writeErr("安装更新失败：此版本的更新器只能检查更新\n");
        return kExitInstallFailed;
    }
    int runApply(UpdaterOptions &options) override
    {
        update_engine::logLine("WARN", "[seam] runApply package=%s: not installed", options.package.c_str());
        writeErr("安装更新失败：此版本的更新器只能检查更新\n");
        return kExitInstallFailed;
    }
};

IUpdateRunSteps *g_steps = nullptr;

} // namespace

IUpdateRunSteps &updateRunSteps()
{
    static LoggingUpdateRunSteps fallback;
    return g_steps ? *g_steps : fallback;
}

void setUpdateRunSteps(IUpdateRunSteps *steps)
{
    // Only the pointer is kept: the caller still owns the object and must keep it alive while it
    // is set. Null brings the fallback back.
    g_steps = steps;
}

} // namespace updater
