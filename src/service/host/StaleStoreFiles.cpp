#include "service/host/StaleStoreFiles.h"

#include "platform/Firewall.h"
#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"
#include "service/SvcLog.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Takes the store's lock, waiting up to 2 s for a writer to finish; -1 when
// it cannot be had.
int lockStore(const std::string &store)
{
    const int fd = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return -1;
    }
    for (int tries = 0; tries < 200; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return -1;
}

} // namespace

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
    const int lock = lockStore(store);
    if (lock < 0) {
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
    ::close(lock);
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
