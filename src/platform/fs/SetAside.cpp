/*
 * Renames a damaged file to the first free name beside it, and hands notices to a process-wide
 * sink, kept in an atomic so that it can be set while other threads report.
 */
#include "platform/fs/SetAside.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {
constexpr int kMaxNumber = 1000;
std::atomic<DamageNoticeSink> g_damageSink {nullptr};
} // namespace

void setDamageNoticeSink(DamageNoticeSink sink)
{
    g_damageSink.store(sink);
}

void reportDamagedStore(const std::string &notice)
{
    if (const DamageNoticeSink sink = g_damageSink.load()) {
        sink(notice);
    } else {
        std::fprintf(stderr, "%s\n", notice.c_str());
    }
}

Error setAsideFile(const std::string &path, const std::string &suffix, std::string &movedTo)
{
    movedTo.clear();
    if (path.empty()) {
        return kInvalidParameter;
    }
    for (int n = 0; n < kMaxNumber; ++n) {
        // For "x" and ".bad" the names tried are "x.bad", "x.1.bad" and so on to "x.999.bad", then
        // kAlreadyExists is returned.
        const std::string target = path + (n == 0 ? std::string() : "." + std::to_string(n)) + suffix;
        // The kernel checks the name and renames in one step, so a target that appears meanwhile
        // gives EEXIST and the next number is tried.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            movedTo = target;
            return kOk;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return lastError();
        }
        // A filesystem without RENAME_NOREPLACE: a name nothing holds yet.
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            continue;
        }
        if (::rename(path.c_str(), target.c_str()) != 0) {
            return lastError();
        }
        movedTo = target;
        return kOk;
    }
    return kAlreadyExists;
}

} // namespace platform
