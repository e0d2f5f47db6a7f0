// The single steps of an apply and its undo: placing one file entry, backing
// one install file up, and undoing recorded ops.
#include "platform/fs/AtomicFile.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/install/InstallFileOps.h"
#include "shared/update/package/SafePath.h"
#include "shared/update/install/UpdateApply.h"

#include <sys/stat.h>

namespace update_engine {

namespace {

// A file replacing an executable stays executable: archives made elsewhere
// carry no execute permission.
void keepExecutable(const std::string &installPath, const std::string &stagedPath)
{
    struct stat old {}, staged {};
    if (::lstat(installPath.c_str(), &old) == 0 && ::lstat(stagedPath.c_str(), &staged) == 0
        && S_ISREG(staged.st_mode) && (old.st_mode & 0111) != 0 && (staged.st_mode & 0111) == 0)
        ::chmod(stagedPath.c_str(), (staged.st_mode & 07777) | (old.st_mode & 0111));
}

} // namespace

bool InstallFiles::moveReplace(const std::string &from, const std::string &to, platform::Error &err)
{
    return moveFileReplace(from, to, err);
}

bool InstallFiles::copyOver(const std::string &from, const std::string &to, platform::Error &err)
{
    return copyFileOver(from, to, err);
}

bool InstallFiles::remove(const std::string &path, platform::Error &err) { return removeFile(path, err); }

bool InstallFiles::writeWhole(const std::string &path, const std::string &data, platform::Error &err)
{
    err = platform::writeFileAtomic(path, data);
    return err == platform::kOk;
}

InstallFiles &InstallFiles::real()
{
    static InstallFiles files;
    return files;
}

bool backupTargetFile(const std::string &installDir, const std::string &backupDir, const std::string &relPath,
                      std::string &backupPath, std::string &error, InstallFiles *files)
{
    if (!isSafeRelativePath(relPath, error))
        return false;
    const std::string installPath = joinPath(installDir, relPath);
    if (!isExistingFile(installPath)) {
        backupPath.clear();
        return true;
    }
    const std::string backupFile = joinPath(backupDir, relPath);
    if (!createDirectories(parentPath(backupFile))) {
        error = "创建备份目录失败";
        return false;
    }
    setNormalAttributes(installPath);
    platform::Error err = 0;
    if (!InstallFiles::orReal(files).copyOver(installPath, backupFile, err)) {
        error = "备份失败：" + relPath;
        return false;
    }
    backupPath = withForwardSlashes(relPath);
    return true;
}

bool applyFileEntry(const std::string &installDir, const std::string &backupDir, const std::string &stagedFilesDir,
                    const ManifestFile &file, UpdateOp &op, std::string &error, InstallFiles *files)
{
    const std::string path = withForwardSlashes(file.path);
    if (!isSafeRelativePath(path, error))
        return false;
    const std::string installPath = joinPath(installDir, path);
    const std::string stagedPath = joinPath(stagedFilesDir, path);
    op = UpdateOp {std::string(), path, std::string()};

    const std::string folder = parentPath(installPath);
    if (!folder.empty() && !createDirectories(folder)) {
        error = "创建目标目录失败：" + folder;
        return false;
    }
    const bool exists = isExistingFile(installPath);
    if (file.mode == "preserve" && exists) {
        op.op = "skip";
        return true;
    }
    if (exists) {
        if (!backupTargetFile(installDir, backupDir, path, op.backup, error, files))
            return false;
        op.op = "replace";
        keepExecutable(installPath, stagedPath);
    } else {
        op.op = "create";
    }

    InstallFiles &actions = InstallFiles::orReal(files);
    setNormalAttributes(installPath);
    platform::Error err = 0;
    if (actions.moveReplace(stagedPath, installPath, err))
        return true;
    if (err == kNotSameDevice) {
        platform::Error copyErr = 0;
        if (actions.copyOver(stagedPath, installPath, copyErr)) {
            actions.remove(stagedPath, copyErr);
            return true;
        }
    }
    error = "替换文件失败：" + path + " err=" + std::to_string(err);
    return false;
}

bool undoOps(const std::string &installDir, const std::string &backupDir, const std::vector<UpdateOp> &ops,
             std::string &error, InstallFiles *files)
{
    InstallFiles &actions = InstallFiles::orReal(files);
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        const UpdateOp &op = *it;
        if (op.op == "skip" || op.path.empty())
            continue;
        if (!isSafeRelativePath(op.path, error))
            return false;
        const std::string installPath = joinPath(installDir, op.path);
        platform::Error err = 0;
        if (!op.backup.empty()) {
            if (!isSafeRelativePath(op.backup, error))
                return false;
            const std::string backupFile = joinPath(backupDir, op.backup);
            if (!isExistingFile(backupFile))
                continue;
            createDirectories(parentPath(installPath));
            setNormalAttributes(installPath);
            if (!actions.copyOver(backupFile, installPath, err)) {
                error = "恢复备份失败：" + op.path;
                return false;
            }
        } else if (op.op == "create") {
            actions.remove(installPath, err);
        }
    }
    return true;
}

} // namespace update_engine
