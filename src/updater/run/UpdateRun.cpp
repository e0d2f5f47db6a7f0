/*
 * Takes a checked manifest through download, shutdown of the main program, install and restart.
 * continueAfterCheck stages the package beside its signed manifest, has the main program quit, and
 * then tries the install routes in order: the service, this process through runApply, or a second
 * process started elevated with --apply. The routes are handed paths, not parsed data, so runApply
 * reads and verifies the manifest again. An elevated run returns its exit code, and its error text
 * comes back through a file in the work folder it was given.
 */
#include "updater/run/UpdateRun.h"

#include "platform/process/Elevation.h"
#include "platform/process/Process.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/ManifestSignature.h"
#include "shared/update/PackageChoice.h"
#include "shared/update/install/UpdateApply.h"
#include "shared/update/install/VersionCleanup.h"
#include "shared/update/package/Sha256.h"
#include "shared/update/settings/UpdateLog.h"
#include "shared/update/settings/UpdateSettings.h"
#include "updater/ConsoleText.h"
#include "updater/run/MainProgramLaunch.h"
#include "updater/check/PackageDownload.h"
#include "updater/run/SelfCopy.h"
#include "updater/run/ServiceClient.h"
#include "updater/UpdateDialogs.h"
#include "updater/run/UpdateServices.h"

#include <climits>
#include <unistd.h>

namespace updater {

using namespace update_engine;

namespace {

// A failure of the apply run: on standard error, in a box when interactive,
// and, in an elevated run, in the work folder for the run that started it.
void reportApplyFailure(const UpdaterOptions &options, const std::string &stream, const char *caption,
                        const std::string &text)
{
    writeErr(stream + text + "\n");
    if (caption)
        showErrorBox(options.interactive, caption, text);
    // The first line of the file is the box caption and the rest is the text, which is how
    // runElevatedApply splits it. A null caption still gets a default one here, so that the
    // message does not slide into the caption's place. A failed write is ignored: the text is
    // already on standard error, and the exit code tells of the failure too.
    if (options.elevated) {
        std::string ignored;
        writeFileBytes(elevatedErrorPath(options.work_dir),
                       std::string(caption ? caption : "安装更新失败") + "\n" + text, ignored);
    }
}

// Leaves `hex` as it was when the file can't be hashed and drops the reason, so callers have to go
// by the return value.
bool fileDigest(const std::string &path, std::string &hex)
{
    Sha256Digest digest {};
    std::string error;
    if (!sha256File(path, digest, HashProgress(), error))
        return false;
    hex = digestHex(digest);
    return true;
}

// The service's install; true with `exitCode` when the run ends here.
bool tryServiceApply(const UpdaterOptions &options, const ManifestCheck &check, const std::string &package,
                     const std::string &oldVersion, int &exitCode)
{
    bool running = false;
    std::string error;
    // The return value says nothing here, as a ping counts as done even when no service answers;
    // `running` holds the result.
    pingUpdateService(running, error);
    if (!running)
        return false;
    ServiceApplyRequest request;
    request.install_dir = options.install_dir;
    request.package_path = package;
    request.manifest_path = joinPath(parentPath(package), "manifest.json");
    request.version = check.manifest.version;
    // The two digests go out as a pair: if either file can't be hashed, both are sent empty. A
    // failure on the manifest also skips hashing the package.
    if (!fileDigest(request.manifest_path, request.manifest_sha256) ||
        !fileDigest(package, request.package_sha256)) {
        request.manifest_sha256.clear();
        request.package_sha256.clear();
    }
    ServiceApplyResult result;
    if (!requestServiceApply(request, result, error)) {
        logLine("WARN", "service apply failed: %s", error.c_str());
        return false;
    }
    // An ok reply only means that the request was handled; `applied` tells whether the install
    // took place. Returning false lets continueAfterCheck go on to the next route.
    if (!result.applied) {
        if (result.requires_elevation)
            logLine("WARN", "service requires elevation: %s", result.message.c_str());
        return false;
    }
    // The service may have kept its records in a work folder of its own, so cleanup and the health
    // watch use that one when the reply names it.
    const std::string workDir = result.work_dir.empty() ? options.work_dir : result.work_dir;
    cleanOldVersionDirs(workDir, oldVersion, check.manifest.version);
    exitCode = kExitDone;
    // From here on the result is true even when the launch fails: the new version is installed,
    // and false would make the caller install it a second time. Only `exitCode` carries the launch
    // failure.
    if (options.restart && !launchAndAwaitHealth(options.install_dir, workDir, true, error)) {
        logLine("ERROR", "post-service-update launch failed: %s", error.c_str());
        showErrorBox(options.interactive, "更新后启动失败", error);
        exitCode = kExitInstallFailed;
    }
    return true;
}

// The install by an elevated run of the install folder's updater. It keeps
// its records in the install folder's own "Update" folder (never in a folder
// of the user's) and does not start the desktop program: this run starts and
// watches the new build in the user's session, and rolls back elevated when
// it stays silent.
int runElevatedApply(const UpdaterOptions &options, const std::string &manifest, const std::string &package,
                     const std::string &packageId)
{
    const std::string elevatedWork = joinPath(options.install_dir, "Update");
    const std::vector<std::string> args{"--apply",      manifest,     "--package",    package,
                                        "--install-dir", options.install_dir, "--package-id", packageId,
                                        "--work-dir",   elevatedWork, "--elevated",   "--no-service",
                                        "--no-restart"};
    // This joined line is for the log alone; the process below gets `args` as a list, so quoting
    // does not affect what it receives.
    std::string line;
    for (const std::string &a : args)
        line += " " + quoteArgument(a);
    logLine("WARN", "run elevated:%s", line.c_str());
    const std::string errorFile = elevatedErrorPath(elevatedWork);
    int exitCode = 0;
    std::string error;
    // The elevated run did not take place, so nothing was installed by it. The main program was
    // already asked to quit, hence the relaunch of the present build before giving up.
    if (!runElevatedAndWait(options.install_dir, args, exitCode, error)) {
        logLine("ERROR", "elevation failed: %s", error.c_str());
        showErrorBox(options.interactive, "更新需要管理员权限", error);
        if (options.restart)
            launchMainProgram(options.install_dir, false);
        return kExitNotInstalled;
    }
    if (exitCode != kExitDone) {
        std::string text;
        if (readFileBytes(errorFile, text, error)) {
            // "A\nB" gives caption "A" and text "B". Without a line break `eol` is npos, so
            // substr(0, eol) yields the whole content as caption and the text stays empty.
            const std::size_t eol = text.find('\n');
            showErrorBox(options.interactive, text.substr(0, eol),
                         eol == std::string::npos ? std::string() : text.substr(eol + 1));
        }
        if (options.restart)
            launchMainProgram(options.install_dir, false);
        return exitCode;
    }
    if (!options.restart)
        return kExitDone;
    // This run may lack the rights to undo the install itself, so the step starts the installed
    // updater elevated again, with the same work folder the install kept its records in. It
    // succeeds only if that process ran and also ended with kExitDone; a bad exit code is turned
    // into an error text.
    const RollbackStep elevatedRollback = [&options, &elevatedWork](std::string &rollbackError) {
        int code = 0;
        const bool ran = runElevatedAndWait(options.install_dir,
                                            {"--rollback", "--install-dir", options.install_dir, "--work-dir",
                                             elevatedWork, "--elevated", "--no-restart"},
                                            code, rollbackError);
        if (ran && code != kExitDone)
            rollbackError = "回滚进程退出码 " + std::to_string(code);
        return ran && code == kExitDone;
    };
    if (!launchAndAwaitHealth(options.install_dir, elevatedWork, false, error, elevatedRollback)) {
        logLine("ERROR", "post-update launch failed: %s", error.c_str());
        showErrorBox(options.interactive, "更新后启动失败", error);
        return kExitInstallFailed;
    }
    return kExitDone;
}

} // namespace

// With "/w" and "1.2.0" this is /w/staging/1.2.0/files.zip. A folder for each version keeps the
// manifest.json and its .sig, which are saved beside the package, from mixing with another
// version's.
std::string stagingPackagePath(const std::string &workDir, const std::string &version)
{
    return joinPath(joinPath(joinPath(workDir, "staging"), version), "files.zip");
}

// The elevated writer and the waiting reader both build the path here, so they meet only if both
// use the same work folder; runElevatedApply passes its own as --work-dir for that reason.
std::string elevatedErrorPath(const std::string &workDir)
{
    return joinPath(workDir, "elevated-error.txt");
}

bool runElevatedAndWait(const std::string &installDir, const std::vector<std::string> &args, int &exitCode,
                        std::string &error)
{
    // Never the copy in the user's temporary folder: the installed program.
    const std::string program = joinPath(installDir, platform::programFileName(platform::Program::Updater));
    // True means that the process ran to its end, not that it succeeded: callers must still
    // compare `exitCode` with kExitDone. The -1 is set beforehand so that no earlier value can
    // pass for a result.
    exitCode = -1;
    if (platform::runElevated(program, args, INT_MAX, exitCode) != platform::kOk) {
        error = "提权被取消或失败";
        return false;
    }
    return true;
}

// Needs a check with a chosen package, since chosen() is dereferenced untested. `options` is
// rewritten when the install goes on in this process.
int continueAfterCheck(UpdaterOptions &options, const ManifestCheck &check)
{
    const bool ui = options.command == "ui";
    const ManifestPackage &chosen = *check.chosen();
    IUpdateDialogs &dialogs = updateDialogs();
    const std::string package = stagingPackagePath(options.work_dir, check.manifest.version);
    // The dialog is created only for an interactive run. Without it both callbacks stay empty, and
    // the close below is skipped as well.
    const bool progressShown = options.interactive && dialogs.createDownloadProgressDialog();
    DownloadProgress progress;
    DownloadCancel cancel;
    if (progressShown) {
        progress = [&dialogs](std::uint64_t done, std::uint64_t total) {
            return dialogs.reportDownloadProgress(done, total);
        };
        cancel = [&dialogs] { return dialogs.downloadCancelled(); };
    }
    std::string error;
    const bool downloaded = downloadPackage(options.manifest_url, chosen, package, progress, cancel, error);
    if (progressShown)
        dialogs.closeDownloadProgressDialog();
    if (!downloaded) {
        logLine("ERROR", "download failed: %s", error.c_str());
        if (ui)
            dialogs.showMessageBox(BoxIcon::Error, "下载失败", error);
        if (!options.quiet)
            writeErr("下载失败：" + error + "\n");
        return kExitNetworkFailed;
    }
    if (options.command == "download")
        return kExitDownloaded;

    // Both are written as the exact bytes that were checked, because the signature covers bytes
    // and a rewritten manifest would no longer match it. The "download" command has returned by
    // now and leaves these files out.
    const std::string manifest = joinPath(parentPath(package), "manifest.json");
    if (!writeFileBytes(manifest, check.manifestBytes, error) ||
        !writeFileBytes(manifest + ".sig", check.signatureBytes, error)) {
        writeErr(error + "\n");
        return kExitUsage;
    }
    // Read before any route installs, since afterwards the folder would report the new version and
    // cleanup would no longer know the old one.
    InstalledVersion installed;
    detectInstalledVersion(options.install_dir, installed);
    const std::string oldVersion = formatVersion(installed.version);

    // Asked only once the package is staged, so the program stays usable during the download and a
    // failed download does not close it.
    const pid_t pid = resolveMainProgramPid(options.pid, options.install_dir);
    if (!requestMainProgramQuit(pid, error)) {
        if (ui)
            dialogs.showMessageBox(BoxIcon::Warning, "无法安装更新", error);
        if (!options.quiet)
            writeErr("无法安装更新：" + error + "\n");
        return kExitNotInstalled;
    }
    int exitCode = 0;
    if (!options.no_service && tryServiceApply(options, check, package, oldVersion, exitCode))
        return exitCode;

    // A writable folder is enough only for a package that leaves the service alone. For example, a
    // package that touches the service goes to runElevatedApply even if this user can write the
    // folder, unless this process is already elevated.
    if ((!packageTouchesService(chosen) && probeWritable(options.install_dir)) || platform::isElevated()) {
        options.command = "apply";
        options.manifest = manifest;
        options.package = package;
        options.package_id = chosen.id;
        return runApply(options);
    }
    return runElevatedApply(options, manifest, package, chosen.id);
}

int runApply(UpdaterOptions &options)
{
    // Clears the text of an earlier run first. A failure that writes no file, such as the missing
    // arguments below, would otherwise show that old text in the waiting run.
    if (options.elevated)
        ::unlink(elevatedErrorPath(options.work_dir).c_str());
    if (options.manifest.empty() || options.package.empty()) {
        writeErr("--apply 需要 --manifest 和 --package\n");
        return kExitUsage;
    }
    std::string bytes, signature, error;
    if (!readFileBytes(options.manifest, bytes, error)) {
        reportApplyFailure(options, "读取更新清单失败：", nullptr, error);
        return kExitManifestInvalid;
    }
    // The signature is verified on the raw bytes before they are parsed, and the same buffer is
    // parsed afterwards, so the file is not read again in between.
    if (!readFileBytes(options.manifest + ".sig", signature, error) ||
        !verifyManifestSignature(bytes, signature, error)) {
        reportApplyFailure(options, "更新清单签名无效：", "更新清单无效", error);
        return kExitManifestInvalid;
    }
    UpdateManifest manifest;
    if (!parseManifest(bytes, manifest, error)) {
        reportApplyFailure(options, "更新清单无效：", "更新清单无效", error);
        return kExitManifestInvalid;
    }
    const ManifestPackage *package = nullptr;
    // An empty id takes the first package in the manifest. `package` points into
    // `manifest.packages`, so the manifest must stay alive and unchanged until the install is
    // over.
    for (const ManifestPackage &p : manifest.packages) {
        if (options.package_id.empty() || p.id == options.package_id) {
            package = &p;
            break;
        }
    }
    if (!package) {
        reportApplyFailure(options, "", nullptr, "更新清单里找不到这个安装包");
        return kExitManifestInvalid;
    }
    InstalledVersion installed;
    detectInstalledVersion(options.install_dir, installed);
    const std::string oldVersion = formatVersion(installed.version);
    ApplyOptions applyOptions;
    applyOptions.workDir = options.work_dir;

    // Kept in one flag so that services are started again only on paths where this run stopped
    // them.
    const bool aroundServices = packageTouchesService(*package) && platform::isElevated();
    if (aroundServices && !stopUpdateServices(error)) {
        logLine("ERROR", "stop services failed: %s", error.c_str());
        reportApplyFailure(options, "停止服务失败：", "安装更新失败", error);
        if (options.interactive && options.restart)
            launchMainProgram(options.install_dir, false);
        return kExitInstallFailed;
    }
    if (!applyUpdate(options.install_dir, options.package, *package, oldVersion, manifest.version, applyOptions,
                     error)) {
        logLine("ERROR", "apply failed: %s", error.c_str());
        // The engine undid the install: the services it needed stopped run again.
        if (aroundServices)
            startUpdateServices();
        reportApplyFailure(options, "安装更新失败：", "安装更新失败", error);
        if (options.interactive && options.restart)
            launchMainProgram(options.install_dir, false);
        return kExitInstallFailed;
    }
    // Services come back before the main program is launched and its health awaited.
    if (aroundServices)
        startUpdateServices();
    cleanOldVersionDirs(options.work_dir, oldVersion, manifest.version);
    if (options.restart && !launchAndAwaitHealth(options.install_dir, options.work_dir, false, error)) {
        logLine("ERROR", "post-update launch failed: %s", error.c_str());
        showErrorBox(options.interactive, "更新后启动失败", error);
        return kExitInstallFailed;
    }
    return kExitDone;
}

} // namespace updater
