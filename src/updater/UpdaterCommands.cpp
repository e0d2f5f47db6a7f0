/*
 * Runs the commands that report, roll back or start an update and turns their outcome into exit
 * codes. The two rollbacks start the main program again only after they succeeded. An update run
 * fetches the manifest, applies the skipped version, writes the check result and reports it, then
 * either ends or passes the same check to continueAfterCheck. It uses the dialogs from
 * updateDialogs, so they must have been chosen before the command runs.
 */
#include "updater/UpdaterCommands.h"

#include "platform/fs/AtomicFile.h"
#include "shared/update/install/UpdateApply.h"
#include "shared/update/settings/UpdateLog.h"
#include "shared/update/settings/UpdateSettings.h"
#include "shared/update/settings/UpdateState.h"
#include "updater/check/CheckResult.h"
#include "updater/ConsoleText.h"
#include "updater/run/MainProgramLaunch.h"
#include "updater/run/ServiceClient.h"
#include "updater/check/UpdateCheck.h"
#include "updater/UpdateDialogs.h"
#include "updater/run/UpdateRun.h"

#include <json/json.h>

#include <cerrno>
#include <sys/stat.h>

namespace updater {

using namespace update_engine;

int runVersionCommand()
{
    writeOut("1.6.0.0\n");
    return kExitDone;
}

int runStatusCommand(const UpdaterOptions &options)
{
    std::string version;
    std::string phase;
    UpdateState state;
    std::string error;
    if (readUpdateState(options.work_dir, state, error)) {
        version = state.newVersion;
        phase = state.phase;
    } else {
        // A failed read alone does not mean idle. Only a state file that does not exist gives that
        // phase; one that is there but could not be read leaves version and phase empty in the
        // output.
        struct stat st {};
        if (::stat(stateFilePath(options.work_dir).c_str(), &st) != 0 && errno == ENOENT)
            phase = "idle";
    }
    Json::Value root(Json::objectValue);
    root["version"] = version;
    root["phase"] = phase;
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), root);
    if (!options.json.empty())
        platform::writeFileAtomic(options.json, text);
    writeOut(text + "\n");
    return kExitDone;
}

int runRollbackCommand(const UpdaterOptions &options)
{
    std::string error;
    if (!rollbackUpdate(options.install_dir, options.work_dir, error)) {
        writeErr("回滚失败：" + error + "\n");
        return kExitRollbackFailed;
    }
    if (options.restart)
        launchMainProgram(options.install_dir, false);
    return kExitDone;
}

int runServiceRollbackCommand(const UpdaterOptions &options)
{
    bool rolledBack = false;
    std::string message, error;
    // The service may answer without having rolled anything back, so success needs both the
    // request and its rolledBack flag.
    if (requestServiceRollback(rolledBack, message, error) && rolledBack) {
        if (options.restart)
            launchMainProgram(options.install_dir, false);
        return kExitDone;
    }
    logLine("ERROR", "service rollback failed: %s", error.c_str());
    return kExitRollbackFailed;
}

int runUpdateCommand(UpdaterOptions &options)
{
    const bool ui = options.command == "ui";
    if (ui)
        options.interactive = true;
    IUpdateDialogs &dialogs = updateDialogs();
    ManifestCheck check;
    std::string error;
    if (!fetchAndCheckManifest(options.manifest_url, options.install_dir, options.manual, check, error)) {
        logLine("ERROR", "check failed: %s", error.c_str());
        if (ui)
            dialogs.showMessageBox(BoxIcon::Error, "检查更新失败", error);
        if (!options.quiet)
            writeErr("检查更新失败：" + error + "\n");
        return kExitNetworkFailed;
    }
    // Done before the result file is written, so that the file, the report and the exit code
    // agree: a skipped version 2.0 shows as not available with the reason "skipped". A manual
    // check ignores the setting and offers the version again.
    if (!options.manual && check.available) {
        const std::string skipped = readUpdateSetting("skipped-version", std::string());
        if (!skipped.empty() && skipped == check.manifest.version) {
            check.available = false;
            check.reason = "skipped";
        }
    }
    if (!options.json.empty())
        writeCheckResult(options.json, check);
    const std::string installed = formatVersion(check.installedVersion);
    if (!check.available) {
        if (ui)
            dialogs.showMessageBox(BoxIcon::Information, "检查更新", "当前已是最新版本 " + installed);
        else if (!options.quiet)
            writeOut("已是最新版本：" + installed + "\n");
        return kExitDone;
    }
    if (ui) {
        const auto &notes = check.manifest.notes;
        const PromptAnswer answer =
            dialogs.showUpdatePrompt(check.manifest.version, notes.empty() ? std::string() : notes.begin()->second);
        if (answer == PromptAnswer::SkipVersion) {
            writeUpdateSetting(check.manifest.version);
            return kExitNotInstalled;
        }
        if (answer == PromptAnswer::Later)
            return kExitNotInstalled;
    } else if (!options.quiet) {
        writeOut("发现新版本：" + check.manifest.version + "\n");
    }
    // check stops here with 10, so a caller can tell a found update from none (0) even under
    // --quiet.
    if (options.command == "check")
        return kExitUpdateAvailable;
    return continueAfterCheck(options, check);
}

} // namespace updater
