#include "service/host/StaleStoreFiles.h"

#include "platform/Firewall.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"
#include "platform/registry/Registry.h"
#include "service/SvcLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> ServiceStoreFiles()
{
    using platform::Hive;
    return {platform::Registry::hiveFilePath(Hive::LocalMachine), platform::Registry::hiveFilePath(Hive::ClassesRoot),
            platform::Registry::hiveFilePath(Hive::Users), platform::Firewall::storePath()};
}

int RemoveStaleStoreTemps(const std::string &store)
{
    const std::string folder = platform::parentPath(store);
    const std::string prefix = platform::fileNamePart(store) + ".tmp.";
    if (folder.empty() || prefix.size() <= 5 || !platform::isDirectory(folder)) {
        return 0;
    }
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    if (names.empty()) {
        return 0;
    }
    // Waiting up to 2 s for a writer to finish; a lock file that is not the
    // service's own is refused (and said) and the leftovers stay.
    platform::StoreLock lock;
    if (lock.lockExclusive(store, "store", 2000) != platform::kOk) {
        return 0;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int removed = 0;
    for (const std::string &name : names) {
        struct stat st {};
        if (dirFd >= 0 && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(dirFd, name.c_str(), 0) == 0) {
            ++removed;
            WriteSvcLog(kSvcLogInfo, "已删除残留的临时文件：%s", platform::joinPath(folder, name).c_str());
        }
    }
    if (dirFd >= 0) {
        ::close(dirFd);
    }
    return removed;
}

int RemoveStaleStoreTemps()
{
    int removed = 0;
    for (const std::string &store : ServiceStoreFiles()) {
        removed += RemoveStaleStoreTemps(store);
    }
    return removed;
}
