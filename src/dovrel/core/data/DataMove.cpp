#include "dovrel/core/data/DataMove.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/DataStage.h"
#include "dovrel/core/diag/DiagLog.h"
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
#include <utility>
#include <vector>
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
// The start-up trace's files in the data folder (see StartupTrace.h).
const char *const kStartupTraceName = "startup.log";
const char *const kStartupTracePreviousName = "startup-prev.log";
const char *const kHangDumpName = "startup_hang.dmp";
const char *const kSaverKey = "Software\\VXGlimra";
const char *const kSaverWebRoot = "WebRoot";

std::string norm(const QString &path)
{
    return platform::normalizePath(path.toStdString());
}

// What the clean-up of an old data folder did: every entry it removed, and
// every entry it kept with why.
struct OldRootCleanup {
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, const char *>> kept; // path, the warning's words
};

const char kMissingInNew[] = "新目录里没有，旧文件保留:";
const char kChangedSinceCopy[] = "复制后又改动过（或与新目录里的不同），旧文件保留:";
const char kLinkKept[] = "链接不会迁移，旧链接保留:";
const char kNotAFile[] = "不是普通文件或文件夹，保留:";
const char kNotRemoved[] = "无法删除，旧文件保留:";

// Removes what under `oldPath` the move copied and is unchanged since: a
// file whose copy at `newPath` is a file of the same size and last write
// (the copy carries its source's), a folder once all it holds went. What
// has no copy, differs from it, is a link or anything else stays, each noted
// in `out` with why. True when `oldPath` is gone.
bool removeCopied(const fs::path &oldPath, const fs::path &newPath, OldRootCleanup &out)
{
    struct stat was {};
    if (::lstat(oldPath.c_str(), &was) != 0) {
        return errno == ENOENT;
    }
    struct stat copy {};
    const bool copied = ::lstat(newPath.c_str(), &copy) == 0;
    if (S_ISLNK(was.st_mode)) {
        out.kept.emplace_back(oldPath.string(), kLinkKept);
        return false;
    }
    if (!S_ISDIR(was.st_mode) && !S_ISREG(was.st_mode)) {
        out.kept.emplace_back(oldPath.string(), kNotAFile);
        return false;
    }
    if (!copied) {
        out.kept.emplace_back(oldPath.string(), kMissingInNew);
        return false;
    }
    if (S_ISDIR(was.st_mode)) {
        if (!S_ISDIR(copy.st_mode)) {
            out.kept.emplace_back(oldPath.string(), kChangedSinceCopy);
            return false;
        }
        std::error_code ec;
        std::vector<fs::path> children;
        for (fs::directory_iterator it(oldPath, ec), end; !ec && it != end; it.increment(ec)) {
            children.push_back(it->path());
        }
        if (ec) {
            out.kept.emplace_back(oldPath.string(), kNotRemoved);
            return false;
        }
        bool all = true;
        for (const fs::path &child : children) {
            all = removeCopied(child, newPath / child.filename(), out) && all;
        }
        if (!all) {
            return false; // kept for what it holds, each named
        }
        if (::rmdir(oldPath.c_str()) != 0) {
            // Something appeared in it meanwhile, or it cannot go.
            out.kept.emplace_back(oldPath.string(), errno == ENOTEMPTY || errno == EEXIST ? kMissingInNew : kNotRemoved);
            return false;
        }
        out.removed.push_back(oldPath.string() + "/");
        return true;
    }
    // Only a file whose copy is still what was copied goes: a file changed in
    // the old folder after the copy (or one the copy kept because the new
    // folder held a newer file) stays where it is.
    if (!S_ISREG(copy.st_mode) || was.st_size != copy.st_size || was.st_mtim.tv_sec != copy.st_mtim.tv_sec ||
        was.st_mtim.tv_nsec != copy.st_mtim.tv_nsec) {
        out.kept.emplace_back(oldPath.string(), kChangedSinceCopy);
        return false;
    }
    if (::unlink(oldPath.c_str()) != 0) {
        out.kept.emplace_back(oldPath.string(), kNotRemoved);
        return false;
    }
    out.removed.push_back(oldPath.string());
    return true;
}

// A warning of the data-folder code: the Qt message (a start finishing a
// move runs before the message handler is there) and a line of the app log.
void userPathsWarning(const QString &text)
{
    qWarning().noquote() << QStringLiteral("user_paths: ") + text;
    diagLog(DiagCategory::App, QStringLiteral("[config] user_paths: ") + text);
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
    case kDataRootCancelled: reason = QStringLiteral("cancelled"); break;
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
    return checkDataRootChoice(newRoot, dataRoot(), failureOut);
}

unsigned checkDataRootChoice(const QString &newRoot, const QString &current, DataMoveFailure *failureOut)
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
    const std::string cur = norm(current);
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
    const QString current = dataRoot();
    const unsigned code = moveDataRootFiles(current, newRoot, errorText, failureOut, nullptr);
    if (code == kDataRootMoved) {
        adoptMovedDataRoot(current, newRoot);
    }
    return code;
}

void adoptMovedDataRoot(const QString &oldRoot, const QString &newRoot)
{
    const QString target = QString::fromStdString(norm(newRoot));
    setCachedDataRoot(target);
    rebaseSaverWebRoot(QString::fromStdString(norm(oldRoot)), target);
}

unsigned moveDataRootFiles(const QString &current, const QString &newRoot, QString *errorText,
                           DataMoveFailure *failureOut, DataMoveControl *control)
{
    setErrorText(errorText, QString());
    DataMoveFailure scratch;
    DataMoveFailure &failure = failureOut ? *failureOut : scratch;
    // Asked again here: the folder may have become a link while a question waited.
    if (const unsigned refused = checkDataRootChoice(newRoot, current, &failure); refused != kDataRootMoved) {
        return refused;
    }
    const std::string target = norm(newRoot);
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
    stage.setControl(control);
    if (!cur.empty() && (!stage.open(current, targetText, failure) || !stage.stage(true, failure))) {
        stage.discard();
        if (control && control->cancel.load()) {
            if (!existed) {
                ::rmdir(target.c_str());
            }
            diagLog(DiagCategory::App, QStringLiteral("[config] data folder move to \"%1\" cancelled; nothing "
                                                      "was moved and the copy made so far is removed")
                                           .arg(newRoot));
            return kDataRootCancelled;
        }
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
        userPathsWarning(QStringLiteral("自定义目录未生效，跳过补迁移: %1").arg(QString::fromStdString(custom)));
        return;
    }
    const QString oldText = QString::fromStdString(oldRoot);
    if (!platform::isAbsolutePath(oldRoot)) {
        // Not a folder a move could have recorded: nothing to copy from or clean.
        userPathsWarning(QStringLiteral("启动时补迁移失败: %1").arg(oldText));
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
        userPathsWarning(QStringLiteral("启动时补迁移失败: %1").arg(dataMoveReasonForLog(kDataRootCopyFailed, failure)));
    } else {
        stage.discard();
        qInfo() << "user_paths: 启动时补迁移完成" << oldText << "->" << root;
        diagLog(DiagCategory::App, QStringLiteral("[config] user_paths: 启动时补迁移完成 %1 -> %2").arg(oldText, root));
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
        userPathsWarning(QStringLiteral("old folder not cleaned: %1").arg(QString::fromStdString(oldPath)));
        return;
    }
    const fs::path oldDir(oldPath);
    const fs::path newDir(newPath);
    OldRootCleanup done;
    // What the move copied, and only as far as its copy is unchanged: the
    // known entries of a data folder, and the markers the program writes
    // there under these names (a folder the user also keeps files in holds
    // them beside).
    QStringList copiedNames = knownRootEntries();
    copiedNames << QString::fromLatin1(kHangDumpName) << QStringLiteral(".migrated_from_appdir")
                << QStringLiteral(".migrated_modules");
    for (const QString &name : qAsConst(copiedNames)) {
        struct stat st {};
        if (::lstat((oldDir / name.toStdString()).c_str(), &st) == 0) {
            removeCopied(oldDir / name.toStdString(), newDir / name.toStdString(), done);
        }
    }
    for (const auto &kept : done.kept) {
        userPathsWarning(QString::fromUtf8(kept.second) + QLatin1Char(' ') + QString::fromStdString(kept.first));
    }
    // The program's own files a move never carries, by the names it writes
    // them under in the data folder: only a regular file of this user's.
    for (const char *name : {kConfigDirFile, kStartupTraceName, kStartupTracePreviousName}) {
        const std::string path = (oldDir / name).string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(path.c_str()) == 0) {
            done.removed.push_back(path);
        }
    }
    QStringList removed;
    for (const std::string &path : done.removed) {
        removed << QString::fromStdString(path);
    }
    diagLogList(DiagCategory::App,
                QStringLiteral("[config] old data folder %1: removed, its copy in %2 unchanged or never carried: ")
                    .arg(QString::fromStdString(oldPath), QString::fromStdString(newPath)),
                removed);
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
