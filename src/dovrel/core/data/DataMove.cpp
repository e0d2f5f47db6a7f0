#include "dovrel/core/data/DataMove.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagnosticFileNames.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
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
        const fs::file_status nst = fs::symlink_status(newPath, ec);
        if (!fs::is_regular_file(nst) || fs::file_size(oldPath, ec) != fs::file_size(newPath, ec) || ec) {
            return false;
        }
        return fs::remove(oldPath, ec);
    }
    return false;
}

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Whether `entry` of a data tree is carried over by a move at all.
bool isCarried(const QFileInfo &entry, bool skipList)
{
    if (skipList && isMoveSkippedName(entry.fileName())) {
        return false;
    }
    if (entry.isSymLink() || entry.suffix().compare(QLatin1String("lnk"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    // A pipe, a socket or a device holds no data (and copying a pipe would wait for ever).
    return entry.isDir() || entry.isFile();
}

QFileInfoList treeEntries(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Unsorted);
}

// Walks what of the folder `source` a move carries over (nothing when it is
// missing), after making the folder `made` (its failure names `named`);
// `visit` is called with each entry and the first false ends the walk.
template <typename Visit>
bool walkCarried(const QString &source, const QString &made, const QString &named, bool skipList, QString *errorText,
                 Visit visit)
{
    if (!QDir(source).exists()) {
        return true;
    }
    if (!QDir().mkpath(made)) {
        setErrorText(errorText, named);
        return false;
    }
    for (const QFileInfo &entry : treeEntries(source)) {
        if (isCarried(entry, skipList) && !visit(entry)) {
            return false;
        }
    }
    return true;
}

// Copies into `stage` what of `source` the folder `target` lacks or has in
// another form, by copyFileIfNewer's rule, in the same places: `target` is
// only looked at. A file where a folder must go, or a folder where a file
// must, fails as the copy into `target` itself would.
bool stageDataTree(const QString &source, const QString &target, const QString &stage, bool skipList,
                   QString *errorText)
{
    return walkCarried(source, stage, target, skipList, errorText, [&](const QFileInfo &entry) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        const QString staged = stage + QLatin1Char('/') + entry.fileName();
        const QFileInfo there(to);
        if (entry.isDir()) {
            if ((there.exists() || there.isSymLink()) && (!there.isDir() || there.isSymLink())) {
                setErrorText(errorText, to);
                return false;
            }
            return stageDataTree(entry.absoluteFilePath(), to, staged, false, errorText);
        }
        if (there.isDir() && !there.isSymLink()) {
            setErrorText(errorText, entry.absoluteFilePath() + QStringLiteral(" -> ") + to);
            return false;
        }
        if (there.exists() && !there.isSymLink() && there.size() == entry.size() &&
            there.lastModified().toMSecsSinceEpoch() >= entry.lastModified().toMSecsSinceEpoch()) {
            return true; // current already
        }
        // The copy keeps the source's times, so that a later pass sees it as current.
        if (platform::copyPath(native(entry.absoluteFilePath()), native(staged)) != platform::kOk) {
            setErrorText(errorText, entry.absoluteFilePath() + QStringLiteral(" -> ") + to);
            return false;
        }
        return true;
    });
}

// Moves what `stage` holds into `target`: a folder the target lacks goes
// whole, one it has is merged, a file takes its name (replacing what the
// user agreed to replace). Across a mount inside the target a file is copied
// unseen instead. Stops at the first failure.
bool mergeStaged(const QString &stage, const QString &target, QString *errorText)
{
    for (const QFileInfo &entry : treeEntries(stage)) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        const std::string from = native(entry.absoluteFilePath());
        const QFileInfo there(to);
        bool ok = false;
        if (entry.isDir() && there.isDir() && !there.isSymLink()) {
            ok = mergeStaged(entry.absoluteFilePath(), to, errorText);
            if (!ok) {
                return false;
            }
            continue;
        }
        if (entry.isDir()) {
            ok = !there.exists() && !there.isSymLink() &&
                 (platform::renameNoReplace(from, native(to)) == platform::kOk ||
                  platform::copyPath(from, native(to)) == platform::kOk);
        } else if (::rename(from.c_str(), native(to).c_str()) == 0) {
            ok = true;
        } else if (errno == EXDEV) {
            QFile::remove(to);
            ok = platform::copyPath(from, native(to)) == platform::kOk;
        }
        if (!ok) {
            setErrorText(errorText, entry.absoluteFilePath() + QStringLiteral(" -> ") + to);
            return false;
        }
    }
    return true;
}

// A folder whose contents must never be removed wholesale.
bool isProtectedFolder(const std::string &path)
{
    return path == "/" || platform::pathsEqual(path, platform::homeDir());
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

bool copyFileIfNewer(const QFileInfo &source, const QString &target, QString *errorText)
{
    const QFileInfo to(target);
    if (to.exists() && !to.isDir() && to.size() == source.size() &&
        to.lastModified().toMSecsSinceEpoch() >= source.lastModified().toMSecsSinceEpoch()) {
        return true;
    }
    if (to.exists() || to.isSymLink()) {
        QFile::remove(target);
    }
    // Written unseen and named when whole: a cut-off move leaves no half file.
    bool ok = platform::copyPath(QFile::encodeName(source.absoluteFilePath()).toStdString(),
                                 QFile::encodeName(target).toStdString()) == platform::kOk;
    if (ok) {
        // Keep the source's time so that a later pass sees the copy as current.
        QFile copy(target);
        ok = copy.open(QIODevice::ReadWrite) &&
             copy.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
    }
    if (!ok) {
        setErrorText(errorText, source.absoluteFilePath() + QStringLiteral(" -> ") + target);
    }
    return ok;
}

bool copyDataTree(const QString &source, const QString &target, bool skipList, QString *errorText)
{
    return walkCarried(source, target, target, skipList, errorText, [&](const QFileInfo &entry) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        return entry.isDir() ? copyDataTree(entry.absoluteFilePath(), to, false, errorText)
                             : copyFileIfNewer(entry, to, errorText);
    });
}

unsigned changeDataRoot(const QString &newRoot, QString *errorText)
{
    setErrorText(errorText, QString());
    const std::string target = norm(newRoot);
    if (target.empty()) {
        return kDataRootEmpty;
    }
    if (!platform::isAbsolutePath(target)) {
        return kDataRootNotAbsolute;
    }
    const QString current = dataRoot();
    const std::string cur = norm(current);
    if (!cur.empty() && platform::pathsEqual(target, cur)) {
        return kDataRootSame;
    }
    if (!cur.empty() && (platform::pathIsInside(target, cur) || platform::pathIsInside(cur, target))) {
        return kDataRootNested;
    }
    const QString targetText = QString::fromStdString(target);
    const bool existed = QFileInfo(targetText).isDir();
    if (!probeWritableDir(targetText)) {
        setErrorText(errorText, QStringLiteral("user_paths: not a writable folder: ") + targetText);
        return kDataRootNotWritable;
    }
    // A folder made for a move that does not happen goes again (only while empty).
    const auto refused = [&](unsigned code) {
        if (!existed) {
            ::rmdir(target.c_str());
        }
        return code;
    };
    // The copy is built unseen, in a hidden folder inside the new root (noted
    // in the copies journal): a move cut off leaves the chosen folder as it
    // was, and the next start's sweep removes the half copy.
    platform::HiddenFolder stage;
    if (!cur.empty()) {
        if (stage.createStaging(target) != platform::kOk) {
            setErrorText(errorText, targetText);
            return refused(kDataRootCopyFailed);
        }
        if (!stageDataTree(QString::fromStdString(cur), targetText, QFile::decodeName(stage.path().c_str()), true,
                           errorText)) {
            stage.discard();
            return refused(kDataRootCopyFailed);
        }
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
    QString mergeError;
    if (!cur.empty() && !mergeStaged(QFile::decodeName(stage.path().c_str()), targetText, &mergeError)) {
        qWarning() << "user_paths: 迁移未完成，下次启动时补迁移:" << mergeError;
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
    QString error;
    if (copyDataTree(oldText, root, true, &error)) {
        qInfo() << "user_paths: 启动时补迁移完成" << oldText << "->" << root;
        cleanupOldDataRoot(oldText, root);
    } else {
        qWarning() << "user_paths: 启动时补迁移失败:" << error;
    }
    rebaseSaverWebRoot(oldText, root);
    deleteUserPathValue(kPendingFromValue);
}

void cleanupOldDataRoot(const QString &oldRoot, const QString &newRoot)
{
    const std::string oldPath = norm(oldRoot);
    const std::string newPath = norm(newRoot);
    if (oldPath.empty() || newPath.empty() || !platform::isAbsolutePath(oldPath) || isProtectedFolder(oldPath) ||
        platform::pathIsSameOrInside(oldPath, newPath) || platform::pathIsInside(newPath, oldPath) ||
        !platform::isDirectory(oldPath)) {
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
