// The single steps of an apply and its undo: placing one file entry, backing
// one install file up, and undoing recorded ops.
#include "platform/fs/AtomicFile.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/install/InstallFileOps.h"
#include "shared/update/package/SafePath.h"
#include "shared/update/install/UpdateApply.h"
#include "platform/fs/UniqueFd.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace update_engine {

namespace {

// True when both files hold the same bytes (false when either cannot be read).
bool sameContent(const std::string &a, const std::string &b)
{
    int fdA = -1, fdB = -1;
    std::uint64_t sizeA = 0, sizeB = 0;
    if (platform::openRegularFile(a, fdA, &sizeA) != platform::kOk)
        return false;
    platform::UniqueFd inA(fdA);
    if (platform::openRegularFile(b, fdB, &sizeB) != platform::kOk)
        return false;
    platform::UniqueFd inB(fdB);
    if (sizeA != sizeB)
        return false;
    std::vector<char> bufA(1 << 20), bufB(1 << 20);
    for (;;) {
        const ssize_t gotA = ::read(inA.get(), bufA.data(), bufA.size());
        if (gotA < 0)
            return false;
        std::size_t gotB = 0;
        // A read may return less than asked, so the second file is read until it has as many bytes
        // as the piece of the first; otherwise memcmp would look at stale bytes. An early end of
        // the second file makes the answer false.
        while (gotB < std::size_t(gotA)) {
            const ssize_t got = ::read(inB.get(), bufB.data() + gotB, std::size_t(gotA) - gotB);
            if (got <= 0)
                return false;
            gotB += std::size_t(got);
        }
        // The sizes were equal at the start, so the end of the first file is taken as the end of
        // both.
        if (gotA == 0)
            return true;
        if (std::memcmp(bufA.data(), bufB.data(), std::size_t(gotA)) != 0)
            return false;
    }
}

// Removes what a copy killed half-way left beside an install file.
void removeCopyLeftover(const std::string &installPath)
{
    // The suffix must stay the one copyFileOver uses for its temporary file, or leftovers are not
    // found.
    const std::string temp = installPath + ".dvcopy";
    if (isExistingFile(temp))
        ::unlink(temp.c_str());
}

// Creates the folders of the package folder `relFolder` that are missing,
// each recorded as a "mkdir" op before it is made, so that an undo takes
// away the folders the update brought (when they are empty by then).
bool createPackageFolders(const std::string &installDir, const std::string &relFolder,
                          const IntentRecorder &recordIntent, std::string &error)
{
    std::string rel;
    std::size_t start = 0;
    // For "a/b/c" the rounds handle "a", "a/b" and "a/b/c", so a parent is recorded and made
    // before its child. undoOps walks the ops backwards and therefore removes the innermost folder
    // first.
    while (start < relFolder.size()) {
        std::size_t end = relFolder.find('/', start);
        if (end == std::string::npos)
            end = relFolder.size();
        rel = relFolder.substr(0, end);
        start = end + 1;
        const std::string folder = joinPath(installDir, rel);
        if (isExistingFolder(folder))
            continue;
        if (recordIntent && !recordIntent(UpdateOp {"mkdir", rel, std::string()}, error))
            return false;
        // A failed mkdir does not matter when the folder exists by now, for instance because
        // another process made it after the test above.
        if (::mkdir(folder.c_str(), 0755) != 0 && !isExistingFolder(folder)) {
            error = "创建目标目录失败：" + folder;
            return false;
        }
    }
    return true;
}

// A file replacing an executable stays executable: archives made elsewhere
// carry no execute permission.
void keepExecutable(const std::string &installPath, const std::string &stagedPath)
{
    // Only a staged file without any execute bit takes over those of the old file: old 0755 and
    // staged 0644 give 0755, while a staged 0744 stays as it is.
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

// Walks the path one name at a time and refuses the first symbolic link, the last name included.
// For "bin/x/y" it examines "bin", "bin/x" and "bin/x/y" below the install folder; the install
// folder itself is not examined.
bool linkFreeInstallPath(const std::string &installDir, const std::string &relPath, std::string &error)
{
    std::string path = installDir;
    std::size_t start = 0;
    while (start <= relPath.size()) {
        const std::size_t slash = relPath.find('/', start);
        const std::size_t end = slash == std::string::npos ? relPath.size() : slash;
        // Empty names, as in "a//b" or after a trailing slash, are passed over.
        if (end > start) {
            path = joinPath(path, relPath.substr(start, end - start));
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0)
                return true; // nothing further exists: the engine makes it
            if (S_ISLNK(st.st_mode)) {
                error = "安装目录中有符号链接，已拒绝通过它写入：" + relPath.substr(0, end);
                return false;
            }
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// Copies the current install file to the same relative place under the backup folder. On success
// an empty `backupPath` means there was no file to save; otherwise it is relative to `backupDir`,
// which undoOps joins to it again.
bool backupTargetFile(const std::string &installDir, const std::string &backupDir, const std::string &relPath,
                      std::string &backupPath, std::string &error, InstallFiles *files)
{
    if (!isSafeRelativePath(relPath, error) || !linkFreeInstallPath(installDir, relPath, error))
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
    // Done before the copy because copyFileOver takes over the permission bits, so the backup
    // becomes writable for its owner too.
    setNormalAttributes(installPath);
    platform::Error err = 0;
    if (!InstallFiles::orReal(files).copyOver(installPath, backupFile, err)) {
        error = "备份失败：" + relPath;
        return false;
    }
    backupPath = withForwardSlashes(relPath);
    return true;
}

// Places one staged file: missing folders first, then a backup of the file being replaced, then
// the record, then the move. `op` tells the caller the outcome as "skip", "replace" or "create".
// Nothing is rolled back here on failure; whatever was recorded is left for undoOps.
bool applyFileEntry(const std::string &installDir, const std::string &backupDir, const std::string &stagedFilesDir,
                    const ManifestFile &file, UpdateOp &op, std::string &error, InstallFiles *files,
                    const IntentRecorder &recordIntent)
{
    // Converted first, because the link check and the folder split below look only for "/".
    const std::string path = withForwardSlashes(file.path);
    if (!isSafeRelativePath(path, error) || !linkFreeInstallPath(installDir, path, error))
        return false;
    const std::string installPath = joinPath(installDir, path);
    const std::string stagedPath = joinPath(stagedFilesDir, path);
    op = UpdateOp {std::string(), path, std::string()};

    // The file's folder has to exist before the move, since a rename creates none. A path without
    // "/" lies directly in the install folder and needs no folder made.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !createPackageFolders(installDir, path.substr(0, slash), recordIntent, error))
        return false;
    const bool exists = isExistingFile(installPath);
    // "preserve" protects only a file that is already there; when it is missing, the staged one is
    // created like any other. A skip is not recorded, as it changes nothing.
    if (file.mode == "preserve" && exists) {
        op.op = "skip";
        return true;
    }
    if (exists) {
        // The backup is complete before the op naming it is recorded, so a recorded "replace" does
        // not refer to a copy still being written.
        if (!backupTargetFile(installDir, backupDir, path, op.backup, error, files))
            return false;
        op.op = "replace";
        // Adjusts the staged file and not the installed one, so the mode arrives together with the
        // content in the move.
        keepExecutable(installPath, stagedPath);
    } else {
        op.op = "create";
    }

    // The op reaches the disk before the install file changes: an undo after
    // a crash at any point from here on knows what to put back.
    if (recordIntent && !recordIntent(op, error))
        return false;
    InstallFiles &actions = InstallFiles::orReal(files);
    setNormalAttributes(installPath);
    platform::Error err = 0;
    if (actions.moveReplace(stagedPath, installPath, err))
        return true;
    // A rename cannot cross filesystems, so a staging folder on another one needs a copy. The
    // result of the removal is ignored: at worst a staged file is left over, and the install file
    // is already in place.
    if (err == kNotSameDevice) {
        platform::Error copyErr = 0;
        if (actions.copyOver(stagedPath, installPath, copyErr)) {
            actions.remove(stagedPath, copyErr);
            return true;
        }
    }
    // `err` is still the error of the move, so when the copy fails as well the message shows
    // err=17 and not the copy's own error.
    error = "替换文件失败：" + path + " err=" + std::to_string(err);
    return false;
}

// Works from the last op to the first, so files go before the folders made for them. It can run
// again after stopping half-way: a file already restored equals its backup and is passed over, and
// a created file that is already gone is no error. A restore that fails ends the undo with the
// older ops still in place.
bool undoOps(const std::string &installDir, const std::string &backupDir, const std::vector<UpdateOp> &ops,
             std::string &error, InstallFiles *files)
{
    InstallFiles &actions = InstallFiles::orReal(files);
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        const UpdateOp &op = *it;
        if (op.op == "skip" || op.path.empty())
            continue;
        if (!isSafeRelativePath(op.path, error) || !linkFreeInstallPath(installDir, op.path, error))
            return false;
        const std::string installPath = joinPath(installDir, op.path);
        removeCopyLeftover(installPath);
        platform::Error err = 0;
        // The backup path decides here, not the name of the op: whatever has one is restored, and
        // only ops without one are told apart by name.
        if (!op.backup.empty()) {
            if (!isSafeRelativePath(op.backup, error))
                return false;
            const std::string backupFile = joinPath(backupDir, op.backup);
            // With no backup file there is nothing to put back, so the install file stays and the
            // undo goes on with the older ops.
            if (!isExistingFile(backupFile))
                continue;
            // An op recorded before its change was made (the process ended
            // in between) finds the install file as it was.
            if (sameContent(backupFile, installPath))
                continue;
            // The folder may have vanished since the backup was made, and copyFileOver does not
            // create it.
            createDirectories(parentPath(installPath));
            setNormalAttributes(installPath);
            if (!actions.copyOver(backupFile, installPath, err)) {
                error = "恢复备份失败：" + op.path;
                return false;
            }
        } else if (op.op == "create") {
            // The result is ignored because the file may not exist: the op is recorded before the
            // move, and the process may have ended in between.
            actions.remove(installPath, err);
        } else if (op.op == "mkdir") {
            ::rmdir(installPath.c_str()); // kept when something else is in it now
        }
    }
    return true;
}

} // namespace update_engine
