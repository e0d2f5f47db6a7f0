#include "shared/update/install/UpdateApply.h"

#include "shared/update/EngineFiles.h"
#include "shared/update/install/InstallFileOps.h"
#include "shared/update/package/PackageUnpack.h"
#include "shared/update/package/SafePath.h"
#include "shared/update/install/SeedMerge.h"
#include "shared/update/settings/UpdateLog.h"
#include "shared/update/settings/UpdateSettings.h"

#include "platform/fs/StoreLock.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>

namespace update_engine {

namespace {

const char kMarkerName[] = ".dvversion";

// True when the ops hold one for the marker (its backup or its creation).
bool markerRecorded(const std::vector<UpdateOp> &ops)
{
    for (const UpdateOp &op : ops) {
        if (op.path == kMarkerName && op.op != "skip")
            return true;
    }
    return false;
}

// Holds the work folder's lock, so applies and roll-backs on one work folder
// run one after the other (also across processes). It is a store's lock
// (StoreLock.h), private to the folder's user: the wait ends by the caller's
// deadline and the service's stop (or after the stores' bound), and without
// the lock nothing is done.
class WorkFolderLock {
public:
    explicit WorkFolderLock(const std::string &workDir)
        : err_(lock_.lockExclusive(joinPath(workDir, "update"), "update"))
    {
    }
    // False with `error` set when the lock could not be had. A work folder
    // that is not there has nothing to lock (what reads it then fails).
    bool held(std::string &error) const
    {
        const bool goOn = err_ == platform::kOk || err_ == platform::kFileNotFound || err_ == platform::kPathNotFound;
        if (!goOn) {
            error = "无法锁定更新工作目录（err=" + std::to_string(err_) + "）";
        }
        return goOn;
    }

private:
    platform::StoreLock lock_;
    platform::Error err_;
};

// One apply in progress: the folders, the transaction record and the failure
// path that undoes what was recorded.
class ApplyRun {
public:
    ApplyRun(const std::string &installDir, const std::string &workDir, const std::string &backupDir,
             const std::string &stagedDir, InstallFiles *files)
        : install_(installDir), work_(workDir), backup_(backupDir), staged_(stagedDir), files_(files)
    {
    }

    UpdateState state;
    std::string error;

    bool writeState() { return writeUpdateState(work_, state, error); }

    // Records a change about to be made; a failed write undoes everything.
    bool record(const UpdateOp &op)
    {
        state.ops.push_back(op);
        return writeState() || fail(error);
    }

    // The same for applyFileEntry, which reports the failure itself.
    bool recordIntent(const UpdateOp &op, std::string &message)
    {
        state.ops.push_back(op);
        if (writeState())
            return true;
        message = error;
        return false;
    }

    // Sets phase "failed", undoes the recorded ops (the marker's among them)
    // and keeps `message`; an undo that cannot finish adds its own message.
    bool fail(const std::string &message)
    {
        error = message;
        state.phase = "failed";
        std::string ignored;
        writeUpdateState(work_, state, ignored);
        std::string undoError;
        if (!undoOps(install_, backup_, state.ops, undoError, files_))
            error += "；回滚失败：" + undoError;
        return false;
    }

    bool filePhase(const ManifestPackage &package);
    void seedPhase(const ManifestPackage &package);
    bool deletePhase(const ManifestPackage &package);
    bool writeMarker(const std::string &version);

private:
    bool placeSeed(const ManifestSeed &seed);

    std::string install_, work_, backup_, staged_;
    InstallFiles *files_;
};

bool ApplyRun::filePhase(const ManifestPackage &package)
{
    for (const ManifestFile &file : package.files) {
        if (file.mode == "seed")
            continue;
        UpdateOp op;
        std::string entryError;
        const IntentRecorder intent = [this](const UpdateOp &planned, std::string &message) {
            return recordIntent(planned, message);
        };
        if (!applyFileEntry(install_, backup_, staged_, file, op, entryError, files_, intent))
            return fail(entryError);
    }
    return true;
}

void ApplyRun::seedPhase(const ManifestPackage &package)
{
    for (const ManifestSeed &seed : package.seeds) {
        if (!placeSeed(seed))
            return;
    }
}

// False only when the state could not be written (the apply is then undone).
bool ApplyRun::placeSeed(const ManifestSeed &seed)
{
    const std::string path = withForwardSlashes(seed.path);
    std::string ruleError;
    if (!isSafeRelativePath(path, ruleError) || !linkFreeInstallPath(install_, path, ruleError))
        return true;
    const std::string installPath = joinPath(install_, path);
    const std::string stagedPath = joinPath(staged_, path);
    if (!isExistingFile(stagedPath))
        return true;
    InstallFiles &actions = InstallFiles::orReal(files_);
    platform::Error err = 0;
    if (!isExistingFile(installPath)) {
        // Recorded first: undoing a "create" whose file never came is harmless.
        if (!record(UpdateOp {"create", path, std::string()}))
            return false;
        if (!actions.moveReplace(stagedPath, installPath, err)) {
            if (!actions.copyOver(stagedPath, installPath, err)) {
                state.ops.pop_back();
                writeState();
                return true;
            }
            actions.remove(stagedPath, err);
        }
        return true;
    }
    UpdateOp op {"replace", path, std::string()};
    std::string stepError;
    if (!backupTargetFile(install_, backup_, path, op.backup, stepError, files_))
        return true;
    if (!record(op))
        return false;
    std::string bytes;
    if (!readFileBytes(stagedPath, bytes, stepError)) {
        logLine("WARN", "read seed failed: %s", stepError.c_str());
    } else if (!mergeSeedFile(bytes, installPath, seed.kind, seed.key, stepError)) {
        logLine("WARN", "merge seed failed (%s): %s", installPath.c_str(), stepError.c_str());
    }
    return true;
}

bool ApplyRun::deletePhase(const ManifestPackage &package)
{
    InstallFiles &actions = InstallFiles::orReal(files_);
    for (const std::string &raw : package.deletePaths) {
        const std::string path = withForwardSlashes(raw);
        std::string ruleError;
        if (!isSafeRelativePath(path, ruleError))
            continue;
        const std::string installPath = joinPath(install_, path);
        if (!isExistingFile(installPath))
            continue;
        std::string backupPath, stepError;
        if (!backupTargetFile(install_, backup_, path, backupPath, stepError, files_))
            return fail(stepError);
        if (!record(UpdateOp {"delete", path, backupPath}))
            return false;
        platform::Error err = 0;
        if (!actions.remove(installPath, err))
            return fail("删除文件失败：" + path);
    }
    return true;
}

bool ApplyRun::writeMarker(const std::string &version)
{
    const std::string marker = joinPath(install_, kMarkerName);
    // Backed up and recorded first, like every file the update changes, so
    // that any undo (at once, or a roll-back later) puts its very bytes back.
    // A package that brought its own marker has recorded it already.
    if (!markerRecorded(state.ops)) {
        UpdateOp op {"replace", kMarkerName, std::string()};
        std::string backupError;
        if (!backupTargetFile(install_, backup_, kMarkerName, op.backup, backupError, files_))
            return fail("write .dvversion failed: " + backupError);
        if (op.backup.empty())
            op.op = "create";
        if (!record(op))
            return false;
    }
    setNormalAttributes(marker);
    platform::Error err = 0;
    if (!InstallFiles::orReal(files_).writeWhole(marker, version, err))
        return fail("write .dvversion failed: 写入文件失败：" + marker + " err=" + std::to_string(err));
    return true;
}

void report(const ApplyOptions &options, const char *stage)
{
    if (options.progress)
        options.progress(stage);
}

} // namespace

bool applyUpdate(const std::string &installDir, const std::string &archivePath, const ManifestPackage &package,
                 const std::string &oldVersion, const std::string &newVersion, const ApplyOptions &options,
                 std::string &error)
{
    if (!probeWritable(installDir)) {
        error = "安装目录不可写";
        return false;
    }
    std::string stagingDir, backupDir;
    if (!stagingFolder(options.workDir, newVersion, stagingDir, error)
        || !backupFolder(options.workDir, oldVersion, backupDir, error))
        return false;
    const std::string stagedDir = joinPath(stagingDir, "files");
    if (!createDirectories(stagedDir) || !createDirectories(backupDir)) {
        error = "创建工作目录失败";
        return false;
    }
    WorkFolderLock lock(options.workDir);
    if (!lock.held(error))
        return false;

    report(options, "正在解压并校验更新包…");
    if (!unpackAndVerify(archivePath, package, stagedDir, error))
        return false;
    // The staged files reach the disk before any of them is moved into place.
    syncFilesystemOf(stagedDir);

    ApplyRun run(installDir, options.workDir, backupDir, stagedDir, options.files);
    run.state.phase = "applying";
    run.state.oldVersion = oldVersion;
    run.state.newVersion = newVersion;
    if (!run.writeState()) {
        error = run.error;
        return false;
    }
    bool ok = false;
    try {
        report(options, "正在备份并替换文件…");
        if (run.filePhase(package)) {
            run.seedPhase(package);
            if (run.state.phase != "failed") {
                report(options, "正在删除旧文件…");
                ok = run.deletePhase(package) && run.writeMarker(newVersion);
            }
        }
    } catch (const std::exception &e) {
        run.fail(std::string("apply exception: ") + e.what());
        logLine("ERROR", "apply exception, rolled back: %s", run.error.c_str());
    } catch (...) {
        run.fail("安装更新时发生异常");
    }
    if (ok) {
        run.state.phase = "done";
        if (!run.writeState()) {
            run.fail(run.error);
            ok = false;
        }
    }
    if (!ok)
        error = run.error;
    return ok;
}

bool rollbackUpdate(const std::string &installDir, const std::string &workDir, std::string &error,
                    InstallFiles *files)
{
    WorkFolderLock lock(workDir);
    if (!lock.held(error))
        return false;
    UpdateState state;
    if (!readUpdateState(workDir, state, error))
        return false;
    std::string backupDir = joinPath(workDir, "backup");
    if (!state.oldVersion.empty() && !backupFolder(workDir, state.oldVersion, backupDir, error))
        return false;
    if (!undoOps(installDir, backupDir, state.ops, error, files))
        return false;
    // The marker came back from its backup with the other files. A record
    // without an op for it never touched it, unless an earlier updater wrote
    // it without one: only a marker that holds just the new version (as the
    // updater writes it) is rewritten.
    std::string ignored;
    platform::Error err = 0;
    const std::string marker = joinPath(installDir, kMarkerName);
    std::string current;
    if (!state.oldVersion.empty() && !markerRecorded(state.ops) && readFileBytes(marker, current, ignored) &&
        current == state.newVersion && state.newVersion != state.oldVersion)
        InstallFiles::orReal(files).writeWhole(marker, state.oldVersion, err);
    state.phase = "rolledback";
    writeUpdateState(workDir, state, ignored);
    return true;
}

} // namespace update_engine
