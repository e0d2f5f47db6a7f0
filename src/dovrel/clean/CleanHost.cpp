/*
 * Supplies the data folder and the Trash folders, either from a provider that was set or from the
 * built-in look-up. Both providers live in function-local statics guarded by one mutex. The
 * readers copy the provider under the lock and call it after releasing it, so a slow provider does
 * not hold up other threads. The default Trash look-up checks the home Trash and then the top of
 * each mounted filesystem.
 */
#include "dovrel/clean/CleanHost.h"

#include "dovrel/core/data/DataRoot.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dvclean {

namespace {

QMutex &hookMutex()
{
    static QMutex m;
    return m;
}

// Being a local static, it is created on first use, whatever the order in which other globals are
// initialized. Access it only with hookMutex held.
std::function<QString()> &dataProvider()
{
    static std::function<QString()> p;
    return p;
}

std::function<QStringList()> &trashProvider()
{
    static std::function<QStringList()> p;
    return p;
}

// lstat looks at the entry itself, so a symbolic link to a folder does not pass.
bool isRealFolder(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A shared ".Trash" counts only when it is a real, sticky folder.
bool isSharedTrashTop(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

QStringList defaultTrashFolders()
{
    QStringList out;
    const std::string home = platform::joinPath(platform::localAppData(), "Trash");
    if (isRealFolder(home)) {
        out << QFile::decodeName(home.c_str());
    }
    // The numeric user id is part of the folder name: user 1000 has ".Trash-1000", or "1000"
    // inside a shared ".Trash".
    const std::string uid = std::to_string(::getuid());
    FILE *mounts = ::setmntent("/proc/self/mounts", "r");
    if (!mounts) {
        return out;
    }
    mntent entry;
    char buf[4096];
    while (::getmntent_r(mounts, &entry, buf, sizeof buf)) {
        // Copied because the entry's strings point into buf, which the next read overwrites.
        const std::string top = entry.mnt_dir;
        const std::string shared = platform::joinPath(top, ".Trash");
        std::vector<std::string> candidates{platform::joinPath(top, ".Trash-" + uid)};
        if (isSharedTrashTop(shared)) {
            candidates.push_back(platform::joinPath(shared, uid));
        }
        for (const std::string &candidate : candidates) {
            const QString q = QFile::decodeName(candidate.c_str());
            // One mount point can be listed several times when filesystems are stacked on it; its
            // Trash must appear once.
            if (isRealFolder(candidate) && !out.contains(q)) {
                out << q;
            }
        }
    }
    ::endmntent(mounts);
    return out;
}

} // namespace

QString dataFolder()
{
    // Called outside the lock, the provider may itself use these hooks; the mutex is not
    // recursive.
    std::function<QString()> p;
    {
        QMutexLocker lock(&hookMutex());
        p = dataProvider();
    }
    if (p) {
        return p();
    }
    return ::dataRoot();
}

// An empty function brings back the default, because the reader tests the provider before calling
// it.
void setDataFolderProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&hookMutex());
    dataProvider() = std::move(provider);
}

QStringList trashFolders()
{
    std::function<QStringList()> p;
    {
        QMutexLocker lock(&hookMutex());
        p = trashProvider();
    }
    return p ? p() : defaultTrashFolders();
}

void setTrashFolderProvider(std::function<QStringList()> provider)
{
    QMutexLocker lock(&hookMutex());
    trashProvider() = std::move(provider);
}

} // namespace dvclean
