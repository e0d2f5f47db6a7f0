#include "platform/fs/OwnStoreFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {
std::atomic<bool> g_keepToOwn {false};
std::atomic<bool> g_onlyRead {false};
std::atomic<StoreRefusalSink> g_sink {nullptr};
thread_local std::string t_lastRefusal;
} // namespace

void setStoresKeepToOwnFiles(bool on)
{
    g_keepToOwn.store(on);
}

bool storesKeepToOwnFiles()
{
    return g_keepToOwn.load();
}

void setStoresOnlyRead(bool on)
{
    g_onlyRead.store(on);
}

bool storesOnlyRead()
{
    return g_onlyRead.load();
}

std::string foreignStoreFileReason(const std::string &file)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? std::string() : "it cannot be examined";
    }
    if (S_ISLNK(st.st_mode)) {
        return "it is a symbolic link";
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to uid " + std::to_string(st.st_uid);
    }
    if (st.st_nlink != 1) {
        return "it has other names (hard links)";
    }
    return std::string();
}

void setStoreRefusalSink(StoreRefusalSink sink)
{
    g_sink.store(sink);
}

Error refuseForeignStoreFile(const std::string &notice)
{
    if (const StoreRefusalSink sink = g_sink.load()) {
        sink(notice);
    } else {
        std::fprintf(stderr, "%s\n", notice.c_str());
    }
    t_lastRefusal = notice;
    return kInvalidData;
}

std::string takeStoreRefusal()
{
    std::string last;
    std::swap(last, t_lastRefusal);
    return last;
}

} // namespace platform
