#include "dovrel/core/data/DataMove.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/DataStage.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/DiagnosticFileNames.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/fs/PlaceNesting.h"
#include "platform/ErrorMessage.h"
#include "platform/registry/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The entries of a data root that the program itself writes, in clean-up order.
const QStringList &knownRootEntries()
{
    static const QStringList names = {
        QStringLiteral("dvconfig.dat"),      QStringLiteral("dvconfig.dat.tmp"),
        QStringLiteral("data"),              QStringLiteral("Modules"),
        QStringLiteral("themes"),            QStringLiteral("news"),
        QStringLiteral("weather"),           QStringLiteral("diag"),
        QStringLiteral("Glimra"),            QStringLiteral("feedback"),
        QStringLiteral("Update"),            QStringLiteral("Dump"),
        QStringLiteral("history.json"),      QStringLiteral("last-check.json"),
        QStringLiteral("desktop-layout.json"), QStringLiteral("update_result.txt"),
        QStringLiteral("update_closing.flag"),
    };
    return names;
}

const char *const kConfigDirFile = "config-dir.txt";
const char *const kSaverKey = "Software\\VXGlimra";
const char *const kSaverWebRoot = "WebRoot";

std::string norm(const QString &path)
{
    return platform::normalizePath(path.toStdString());
}

// Removes what under `oldPath` has an equal copy (same size) at `newPath`.
// Links and anything without a copy stay. True when `oldPath` is gone.
bool removeCopied(const fs::path &oldPath, const fs::path &newPath)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(oldPath, ec);
    if (ec) {
        return false;
    }
    if (fs::is_directory(st)) {
        if (!fs::is_directory(fs::symlink_status(newPath, ec))) {
            return false;
        }
        bool all = true;
        fs::directory_iterator it(oldPath, ec), end;
        if (ec) {
            return false;
        }
        for (; it != end; it.increment(ec)) {
            if (ec) {
                return false;
            }
            all = removeCopied(it->path(), newPath / it->path().filename()) && all;
        }
        return all && fs::remove(oldPath, ec);
    }
    if (fs::is_regular_file(st)) {
        // Only a file whose copy is still what was copied goes: the copy carries its source's size and
        // modification time, so a file changed in the old folder after the copy (or one the copy kept
        // because the new folder held a newer file) stays where it is.
        struct stat was {};
        struct stat copy {};
        if (::lstat(oldPath.c_str(), &was) != 0 || ::lstat(newPath.c_str(), &copy) != 0 || !S_ISREG(was.st_mode) ||
            !S_ISREG(copy.st_mode) || was.st_size != copy.st_size || was.st_mtim.tv_sec != copy.st_mtim.tv_sec ||
            was.st_mtim.tv_nsec != copy.st_mtim.tv_nsec) {
            return false;
        }
        return fs::remove(oldPath, ec);
    }
    return false;
}

// A folder whose contents must never be removed wholesale.
bool isProtectedFolder(const std::string &path)
{
    return path == "/" || platform::placeNesting(path, platform::homeDir()) == platform::Nesting::Same ||
           platform::placeNesting(path, "/") == platform::Nesting::Same;
}

} // namespace

bool isMoveSkippedName(const QString &fileName)
{
    static const QStringList skipped = {
        QString::fromLatin1(kConfigDirFile),
        QString::fromLatin1(kWriteProbeName),
        QStringLiteral("update_result.txt"),
        QStringLiteral("update_closing.flag"),
    };
    return skipped.contains(fileName, Qt::CaseInsensitive) || fileName.endsWith(QLatin1String(".log"), Qt::CaseInsensitive);
}

bool probeWritableDir(const QString &folder)
{
    return !folder.isEmpty() && folderIsWritable(folder.toStdString());
}

QString dataMoveReasonForLog(unsigned code, const DataMoveFailure &failure)
{
    QString reason;
    switch (code) {
    case kDataRootEmpty: reason = QStringLiteral("no folder given"); break;
    case kDataRootNotAbsolute: reason = QStringLiteral("not an absolute path"); break;
    case kDataRootSame: reason = QStringLiteral("it is the current data folder"); break;
    case kDataRootNested: reason = QStringLiteral("it lies inside the current data folder or holds it"); break;
    case kDataRootNotWritable: reason = QStringLiteral("the folder cannot be written"); break;
    case kDataRootCopyFailed: reason = QStringLiteral("copying the data failed"); break;
    case kDataRootRegistryFailed: reason = QStringLiteral("the folder setting could not be saved"); break;
    default: reason = QStringLiteral("code %1").arg(code); break;
    }
    if (!failure.leadsTo.isEmpty()) {
        reason += QStringLiteral("; it leads to %1").arg(failure.leadsTo);
    }
    if (!failure.item.isEmpty()) {
        reason += QStringLiteral("; at %1").arg(failure.item);
    }
    if (failure.error != platform::kOk) {
        reason += QStringLiteral("; %1").arg(QString::fromStdString(
            platform::errorMessage(failure.error, platform::MessageLanguage::English)));
    }
    return reason;
}

namespace {

// Every refusal and failure of a move goes to the diagnostics log.
unsigned refusedMove(unsigned code, const QString &newRoot, DataMoveFailure &failure)
{
    if (failure.folder.isEmpty()) {
        failure.folder = newRoot;
    }
    diagLog(DiagCategory::App, QStringLiteral("[config] data folder move to \"%1\" refused: %2 (code %3)")
                                   .arg(newRoot, dataMoveReasonForLog(code, failure))
                                   .arg(code));
    return code;
}

} // namespace

unsigned checkDataRootChoice(const QString &newRoot, DataMoveFailure *failureOut)
{
    DataMoveFailure scratch;
    DataMoveFailure &failure = failureOut ? *failureOut : scratch;
    failure = DataMoveFailure();
    failure.folder = newRoot;
    const std::string target = norm(newRoot);
    if (target.empty()) {
        return refusedMove(kDataRootEmpty, newRoot, failure);
    }
    if (!platform::isAbsolutePath(target)) {
        return refusedMove(kDataRootNotAbsolute, newRoot, failure);
    }
    const std::string cur = norm(dataRoot());
    if (cur.empty()) {
        return kDataRootMoved;
    }
    // Judged on where the paths lead: a link or a bind mount into the data
    // folder is inside it however it is written.
    const platform::Nesting nesting = platform::placeNesting(target, cur);
    if (nesting != platform::Nesting::Apart) {
        const std::string leads = platform::resolvedPlace(target);
        if (!leads.empty() && leads != target) {
            failure.leadsTo = QString::fromStdString(leads);
        }
        failure.nested = nesting != platform::Nesting::Same;
        return refusedMove(nesting == platform::Nesting::Same ? kDataRootSame : kDataRootNested, newRoot, failure);
    }
    return kDataRootMoved;
}

unsigned changeDataRoot(const QString &newRoot, QString *errorText, DataMoveFailure *failureOut)
{
    setErrorText(errorText, QString());
    DataMoveFailure scratch;
    DataMoveFailure &failure = failureOut ? *failureOut : scratch;
    // Asked again here: the folder may have become a link while a question waited.
    if (const unsigned refused = checkDataRootChoice(newRoot, &failure); refused != kDataRootMoved) {
        return refused;
    }
    const std::string target = norm(newRoot);
    const QString current = dataRoot();
    const std::string cur = norm(current);
    const QString targetText = QString::fromStdString(target);
    const bool existed = QFileInfo(targetText).isDir();
    if (const platform::Error err = folderWriteProblem(target); err != platform::kOk) {
        failure.error = err;
        setErrorText(errorText, QStringLiteral("user_paths: not a writable folder: %1 (%2)")
                                    .arg(targetText, QString::fromStdString(platform::errorMessage(
                                                         err, platform::MessageLanguage::English))));
        return refusedMove(kDataRootNotWritable, newRoot, failure);
    }
    // A folder made for a move that does not happen goes again (only while empty).
    const auto refused = [&](unsigned code) {
        if (!existed) {
            ::rmdir(target.c_str());
        }
        return refusedMove(code, newRoot, failure);
    };
    // The copy is built unseen, in a hidden folder inside the new root (noted
    // in the copies journal): a move cut off leaves the chosen folder as it
    // was, and the next start's sweep removes the half copy. Both folders
    // are opened once; the copy never enters the folder it writes.
    DataStage stage;
    if (!cur.empty() && (!stage.open(current, targetText, failure) || !stage.stage(true, failure))) {
        stage.discard();
        if (failure.nested) {
            failure.leadsTo = QString::fromStdString(platform::resolvedPlace(target));
            return refused(kDataRootNested);
        }
        setErrorText(errorText, QStringLiteral("%1: %2").arg(targetText, dataMoveReasonForLog(kDataRootCopyFailed,
                                                                                              failure)));
        return refused(kDataRootCopyFailed);
    }
    // The move is recorded: PendingFrom first, so that a cut between the two
    // leaves only a PendingFrom naming the root in effect, which the next
    // start clears.
    std::string previousPending;
    const bool hadPending = readUserPathValue(kPendingFromValue, previousPending);
    if (cur.empty()) {
        deleteUserPathValue(kPendingFromValue);
    } else {
        writeUserPathValue(kPendingFromValue, cur); // a failure here only delays the clean-up
    }
    if (!writeUserPathValue(kRootValue, target)) {
        if (hadPending) {
            writeUserPathValue(kPendingFromValue, previousPending);
        } else {
            deleteUserPathValue(kPendingFromValue);
        }
        stage.discard();
        return refused(kDataRootRegistryFailed);
    }
    // Recorded: the staged copy takes its names. A cut from here on is
    // finished by the next start, which copies again from the old root.
    DataMoveFailure mergeFailure;
    if (!cur.empty() && !stage.merge(mergeFailure)) {
        qWarning() << "user_paths: 迁移未完成，下次启动时补迁移:"
                   << dataMoveReasonForLog(kDataRootCopyFailed, mergeFailure);
    }
    stage.discard();
    setCachedDataRoot(targetText);
    rebaseSaverWebRoot(QString::fromStdString(cur), targetText);
    return kDataRootMoved;
}

void completePendingDataMove()
{
    std::string pending;
    if (!readUserPathValue(kPendingFromValue, pending)) {
        return;
    }
    const QString root = dataRoot();
    const std::string oldRoot = platform::normalizePath(pending);
    // Nothing to finish (also after a move cut off before its new root was
    // recorded, which leaves PendingFrom naming the root still in effect).
    if (platform::pathsEqual(oldRoot, root.toStdString())) {
        deleteUserPathValue(kPendingFromValue);
        return;
    }
    const std::string custom = readCustomDataRoot();
    if (custom.empty() || !platform::pathsEqual(root.toStdString(), custom)) {
        qWarning() << "user_paths: 自定义目录未生效，跳过补迁移:" << QString::fromStdString(custom);
        return;
    }
    const QString oldText = QString::fromStdString(oldRoot);
    if (!platform::isAbsolutePath(oldRoot)) {
        // Not a folder a move could have recorded: nothing to copy from or clean.
        qWarning() << "user_paths: 启动时补迁移失败:" << oldText;
        deleteUserPathValue(kPendingFromValue);
        return;
    }
    // One folder inside the other, or the same one, however they are written:
    // a copy would enter itself and a clean-up would remove the data in use.
    if (platform::placeNesting(oldRoot, root.toStdString()) != platform::Nesting::Apart) {
        diagLog(DiagCategory::App, QStringLiteral("[config] data folder move from \"%1\" not finished: it is "
                                                  "nested with the data folder \"%2\"")
                                       .arg(oldText, root));
        deleteUserPathValue(kPendingFromValue);
        return;
    }
    DataMoveFailure failure;
    DataStage stage;
    if (QFileInfo(oldText).isDir() &&
        (!stage.open(oldText, root, failure) || !stage.stage(true, failure) || !stage.merge(failure))) {
        stage.discard();
        qWarning() << "user_paths: 启动时补迁移失败:" << dataMoveReasonForLog(kDataRootCopyFailed, failure);
    } else {
        stage.discard();
        qInfo() << "user_paths: 启动时补迁移完成" << oldText << "->" << root;
        cleanupOldDataRoot(oldText, root);
    }
    rebaseSaverWebRoot(oldText, root);
    deleteUserPathValue(kPendingFromValue);
}

void cleanupOldDataRoot(const QString &oldRoot, const QString &newRoot)
{
    const std::string oldPath = norm(oldRoot);
    const std::string newPath = norm(newRoot);
    if (oldPath.empty() || newPath.empty() || !platform::isAbsolutePath(oldPath) || isProtectedFolder(oldPath) ||
        platform::placeNesting(oldPath, newPath) != platform::Nesting::Apart || !platform::isDirectory(oldPath)) {
        qWarning() << "user_paths: old folder not cleaned:" << QString::fromStdString(oldPath);
        return;
    }
    const fs::path oldDir(oldPath);
    const fs::path newDir(newPath);
    std::error_code ec;
    for (const QString &name : knownRootEntries()) {
        const fs::path from = oldDir / name.toStdString();
        if (!fs::exists(fs::symlink_status(from, ec))) {
            continue;
        }
        if (!removeCopied(from, newDir / name.toStdString())) {
            qWarning() << "user_paths: 新目录里没有，旧文件保留:" << QString::fromStdString(from.string());
        }
    }
    // The old pointer file is never carried over; only a plain file of that name goes.
    const fs::path configDir = oldDir / kConfigDirFile;
    if (fs::is_regular_file(fs::symlink_status(configDir, ec))) {
        fs::remove(configDir, ec);
    }
    fs::directory_iterator it(oldDir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const QString name = QString::fromStdString(it->path().filename().string());
        std::error_code stEc;
        if (!fs::is_regular_file(it->symlink_status(stEc))) {
            continue;
        }
        if (storage_stats::isDiagnosticFile(name) || name.startsWith(QLatin1String(".migrated_"), Qt::CaseInsensitive)) {
            std::error_code rmEc;
            fs::remove(it->path(), rmEc);
        }
    }
}

void rebaseSaverWebRoot(const QString &oldRoot, const QString &newRoot)
{
    const std::string oldPath = norm(oldRoot);
    const std::string newPath = norm(newRoot);
    if (oldPath.empty() || newPath.empty() || platform::pathsEqual(oldPath, newPath)) {
        return;
    }
    std::string webRoot;
    if (platform::Registry::getString(platform::Hive::CurrentUser, kSaverKey, kSaverWebRoot, webRoot) !=
            platform::kOk ||
        webRoot.empty()) {
        return;
    }
    const std::string web = platform::normalizePath(webRoot);
    if (!platform::pathIsInside(web, oldPath)) {
        return;
    }
    const std::string rebased = newPath + web.substr(oldPath == "/" ? 0 : oldPath.size());
    if (platform::isDirectory(rebased)) {
        platform::Registry::setString(platform::Hive::CurrentUser, kSaverKey, kSaverWebRoot, rebased);
    }
}
