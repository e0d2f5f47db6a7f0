#include "dovrel/core/data/DataRoot.h"

#include "dovrel/core/base/FileUtil.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/fs/PlaceNesting.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <string>
#include <unistd.h>

const char *const kUserPathsKey = "Software\\Dovrel\\UserPaths";
const char *const kRootValue = "Root";
const char *const kPendingFromValue = "PendingFrom";
const char *const kWriteProbeName = ".dovrel_write_probe";

namespace {

QString g_cachedRoot;
bool g_rootResolved = false;
QString g_cachedUserDataDir;

} // namespace

bool readUserPathValue(const std::string &name, std::string &out)
{
    out.clear();
    // Only a plain string counts (an expandable one does not), as the
    // updater and the service read the same value.
    platform::RegValue value;
    if (platform::Registry::getValue(platform::Hive::CurrentUser, kUserPathsKey, name, value) != platform::kOk ||
        value.type != platform::RegType::Sz) {
        return false;
    }
    std::string text = value.text;
    // The value is taken up to its first NUL, as a REG_SZ reader would.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    if (text.empty()) {
        return false;
    }
    out = text;
    return true;
}

bool writeUserPathValue(const std::string &name, const std::string &text)
{
    return platform::Registry::setString(platform::Hive::CurrentUser, kUserPathsKey, name, text) == platform::kOk;
}

bool deleteUserPathValue(const std::string &name)
{
    const platform::Error err = platform::Registry::deleteValue(platform::Hive::CurrentUser, kUserPathsKey, name);
    return err == platform::kOk || err == platform::kFileNotFound || err == platform::kPathNotFound;
}

std::string defaultDataRoot()
{
    std::string base = platform::localAppData();
    if (base.empty()) {
        base = platform::homeDir();
    }
    if (base.empty()) {
        base = "/";
    }
    return platform::normalizePath(platform::joinPath(base, "Dovrel"));
}

std::string readCustomDataRoot()
{
    std::string text;
    if (!readUserPathValue(kRootValue, text)) {
        return std::string();
    }
    return platform::normalizePath(text);
}

bool folderIsWritable(const std::string &folder)
{
    return folderWriteProblem(folder) == platform::kOk;
}

platform::Error folderWriteProblem(const std::string &folder)
{
    if (folder.empty()) {
        return platform::kInvalidParameter;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (!platform::isDirectory(folder)) {
        // Something other than a folder in the way answers EEXIST or nothing.
        return made && made.value() != EEXIST ? platform::fromErrno(made.value()) : platform::kAlreadyExists;
    }
    // An unnamed file where the file system makes one: a run killed at any
    // moment leaves nothing in the folder (a move's chosen folder stays as
    // it was). Its data is written out, so that a full disk shows here.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const ssize_t wrote = ::write(fd, "ok", 2);
        const bool ok = wrote == 2 && ::fsync(fd) == 0;
        const platform::Error err = ok ? platform::kOk : wrote >= 0 && wrote < 2 ? platform::kDiskFull : platform::lastError();
        ::close(fd);
        return err;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return platform::lastError();
    }
    // Else a file of a unique name: nothing planted at the probe's name is opened or waited on.
    std::string probe;
    if (const platform::Error err =
            platform::writeTempBeside(platform::joinPath(folder, kWriteProbeName), "ok", 0600, probe);
        err != platform::kOk) {
        return err;
    }
    ::unlink(probe.c_str());
    return platform::kOk;
}

std::string resolveDataRoot()
{
    const std::string def = defaultDataRoot();
    const std::string custom = readCustomDataRoot();
    if (custom.empty() || !platform::isAbsolutePath(custom)) {
        return def;
    }
    // The same folder as the default, or nested with it, however the paths
    // lead (a link into the default root is inside it).
    if (platform::placeNesting(custom, def) != platform::Nesting::Apart) {
        return def;
    }
    // The folder is created when missing; one that exists must be a folder we
    // can write into (a plain file or a read-only folder is not a data root).
    if (!folderIsWritable(custom)) {
        return def;
    }
    return custom;
}

QString dataRoot()
{
    if (!g_rootResolved) {
        g_cachedRoot = QString::fromStdString(resolveDataRoot());
        g_rootResolved = true;
    }
    return g_cachedRoot;
}

void setCachedDataRoot(const QString &root)
{
    g_cachedRoot = root;
    g_rootResolved = true;
    // The data sub-folder lies in the root: a moved root moves it too.
    g_cachedUserDataDir.clear();
}

void resetDataRootCacheForTest()
{
    g_cachedRoot.clear();
    g_rootResolved = false;
    g_cachedUserDataDir.clear();
}

QString userDataDir()
{
    if (g_cachedUserDataDir.isEmpty()) {
        g_cachedUserDataDir = migratedUserSubdir(QStringLiteral("data"), QStringLiteral(".migrated_from_appdir"));
    }
    return g_cachedUserDataDir;
}

QString migratedUserSubdir(const QString &name, const QString &marker)
{
    const QString folder = dataRoot() + QLatin1Char('/') + name;
    ensureDirectory(folder.toStdString());
    const QString markerPath = folder + QLatin1Char('/') + marker;
    if (!QFileInfo::exists(markerPath)) {
        std::string sourcePath;
        const QString source =
            exeDirPath(sourcePath, name.toUtf8().constData()) ? QString::fromStdString(sourcePath) : QString();
        // Never a folder into itself, however the two paths lead into each other.
        if (!source.isEmpty() &&
            platform::placeNesting(source.toStdString(), folder.toStdString()) == platform::Nesting::Apart) {
            copyDirectoryMissing(source, folder);
        }
        // Written whether or not anything was copied: the seeding happens once.
        platform::writeFileAtomic(QFile::encodeName(markerPath).toStdString(), std::string());
    }
    return folder;
}

void copyDirectoryMissing(const QString &source, const QString &target)
{
    const QDir dir(source);
    if (!dir.exists()) {
        return;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (entry.isSymLink()) {
                continue; // a linked folder could lead back into itself
            }
            QDir().mkpath(to);
            copyDirectoryMissing(entry.absoluteFilePath(), to);
        } else if (!QFileInfo::exists(to) && !QFileInfo(to).isSymLink()) {
            // Read without waiting on a pipe, written through the one writer.
            std::string bytes;
            if (platform::readWholeFile(QFile::encodeName(entry.absoluteFilePath()).toStdString(), bytes) ==
                platform::kOk) {
                platform::writeFileAtomic(QFile::encodeName(to).toStdString(), bytes);
            }
        }
    }
}
