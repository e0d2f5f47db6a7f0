#pragma once
// Installs one verified package into the install folder as a transaction
// recorded in the work folder's state file, and undoes it later on request.
// Every function answers a boolean and fills a UTF-8 error text on failure.
#include "platform/Error.h"
#include "shared/update/UpdateManifest.h"
#include "shared/update/settings/UpdateState.h"

#include <functional>
#include <string>
#include <vector>

namespace update_engine {

// The file actions of an apply and its undo. The default acts on the
// filesystem; a test puts in one that fails where it wants.
class InstallFiles {
public:
    virtual ~InstallFiles() = default;
    // Moves a staged file onto an install path, replacing a file there.
    virtual bool moveReplace(const std::string &from, const std::string &to, platform::Error &err);
    // Copies a file over another (backups and their restore, cross-device moves).
    virtual bool copyOver(const std::string &from, const std::string &to, platform::Error &err);
    // Deletes an install file.
    virtual bool remove(const std::string &path, platform::Error &err);
    // Replaces the whole content of a small file (the version marker) at once:
    // afterwards it holds either its old or all of its new bytes.
    virtual bool writeWhole(const std::string &path, const std::string &data, platform::Error &err);

    // The filesystem itself.
    static InstallFiles &real();
    // `files`, or the filesystem when it is null.
    static InstallFiles &orReal(InstallFiles *files) { return files ? *files : real(); }
};

struct ApplyOptions {
    std::string workDir;
    // Called on the caller's thread with the text of each stage.
    std::function<void(const std::string &stage)> progress;
    // Null: the filesystem.
    InstallFiles *files = nullptr;
};

// Unpacks and verifies the archive into <work>/staging/<new>/files, then, with
// every change recorded in the state file first: places the package's files
// (backups in <work>/backup/<old>), places or merges the seeds, deletes the
// package's delete paths, and writes ".dvversion" (backed up and recorded
// first like the package's files: op "replace", or "create" when there was
// none). Any failure after the state
// file was first written (a failed state write included) sets phase "failed"
// and undoes what was done; an undo that cannot finish adds its own message.
// Applies and roll-backs on one work folder run one at a time.
bool applyUpdate(const std::string &installDir, const std::string &archivePath, const ManifestPackage &package,
                 const std::string &oldVersion, const std::string &newVersion, const ApplyOptions &options,
                 std::string &error);

// Undoes the transaction recorded in the work folder's state file, whatever its
// phase (".dvversion" comes back from its backup byte for byte like every
// other file; a record without an op for it, of an earlier updater, has the
// old version text written back only over a marker holding the new version),
// and sets phase "rolledback".
bool rollbackUpdate(const std::string &installDir, const std::string &workDir, std::string &error,
                    InstallFiles *files = nullptr);

// Writes an op durably before its change is made; false with an error text
// when it could not be written (the change is then not made).
using IntentRecorder = std::function<bool(const UpdateOp &op, std::string &error)>;

// Places one file entry: op "create", "replace" (backed up first) or "skip"
// (a "preserve" entry whose install file exists). The op is handed to
// `recordIntent` (when set) after the backup and before the install file is
// touched; each folder of the path that is missing is handed to it first as
// a "mkdir" op, before it is made. A path through a symbolic link inside the install folder is
// refused.
bool applyFileEntry(const std::string &installDir, const std::string &backupDir, const std::string &stagedFilesDir,
                    const ManifestFile &file, UpdateOp &op, std::string &error, InstallFiles *files = nullptr,
                    const IntentRecorder &recordIntent = IntentRecorder());

// False, with an error text naming it, when a symbolic link stands anywhere
// on the package path `relPath` inside the install folder: the engine writes
// only through folders and files it can see as such.
bool linkFreeInstallPath(const std::string &installDir, const std::string &relPath, std::string &error);

// Copies the install file at `relPath` into the backup folder; `backupPath` is
// left empty when there is no such file.
bool backupTargetFile(const std::string &installDir, const std::string &backupDir, const std::string &relPath,
                      std::string &backupPath, std::string &error, InstallFiles *files = nullptr);

// Undoes the ops, last first, and stops at the first one it cannot undo. An
// op may have been recorded without its change having been made: a backup
// equal to the install file is not copied, and a "create" whose file is
// missing is passed over. A "mkdir" folder is removed when it is empty.
bool undoOps(const std::string &installDir, const std::string &backupDir, const std::vector<UpdateOp> &ops,
             std::string &error, InstallFiles *files = nullptr);

} // namespace update_engine
