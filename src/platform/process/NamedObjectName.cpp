/*
 * Maps the names of events and mutexes to semaphore names and lock-file paths. sessionObjectName()
 * checks the name and strips its prefix, and the other two functions build on the bare name it
 * returns. Each clears its output first, so the output is empty after a failure.
 */
#include "platform/process/NamedObjectName.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/Paths.h"

#include <mutex>

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Leaves room for the semaphore prefix or ".lock" within the usual 255-byte limit on a file name.
constexpr std::size_t kMaxNameBytes = 200;

// 64-bit FNV-1a. Cooperating processes must compute the same value, which std::hash does not
// promise between programs.
std::uint64_t fnv1a(const std::string &text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

Error sessionObjectName(const std::string &name, std::string &bare)
{
    bare.clear();
    static const std::string kLocal = "Local\\";
    static const std::string kGlobal = "Global\\";
    std::string rest = name;
    if (rest.compare(0, kGlobal.size(), kGlobal) == 0) {
        return kNotSupported;
    }
    // "Local\App" and "App" both give "App" and so mean the same object.
    if (rest.compare(0, kLocal.size(), kLocal) == 0) {
        rest.erase(0, kLocal.size());
    }
    if (rest.empty() || rest.size() > kMaxNameBytes || rest == "." || rest == "..") {
        return kInvalidParameter;
    }
    for (char c : rest) {
        // A slash would lead out of the folder, and a zero byte would cut the name short once it
        // is passed as a C string.
        if (c == '/' || c == '\\' || c == '\0') {
            return kInvalidParameter;
        }
    }
    bare = rest;
    return kOk;
}

Error sessionLockPath(const std::string &name, std::string &path)
{
    path.clear();
    std::string bare;
    const Error err = sessionObjectName(name, bare);
    if (err != kOk) {
        return err;
    }
    const std::string runtime = runtimeDir();
    const std::string dir = joinPath(runtime, "dovrel");
    if (!makeDirs(runtime)) {
        return lastError();
    }
    // Only a real folder of this user is used (and closed to others through
    // its descriptor); a link or a folder of someone else is refused, once
    // said on the error stream.
    std::string why;
    const int fd = openOwnFolder(dir, true, why, 0);
    if (fd < 0) {
        static std::once_flag said;
        std::call_once(said, [&] {
            std::fprintf(stderr, "dovrel: %s refused for session locks (%s); no single-instance lock\n",
                         dir.c_str(), why.c_str());
        });
        return kAccessDenied;
    }
    struct stat st {};
    // 077 selects the rights of group and others: 0755 leaves 055, so the folder is narrowed to
    // 0700.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        ::fchmod(fd, 0700);
    }
    ::close(fd);
    path = joinPath(dir, bare + ".lock");
    return kOk;
}

Error sessionSemaphoreName(const std::string &name, std::string &semName)
{
    semName.clear();
    std::string bare;
    const Error err = sessionObjectName(name, bare);
    if (err != kOk) {
        return err;
    }
    // With a ten-digit user id the prefix takes 36 characters. Because it includes a hash of
    // runtimeDir(), processes share an event only if they see the same runtime folder.
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "/dovrel-%lu-%016llx-", static_cast<unsigned long>(::getuid()),
                  static_cast<unsigned long long>(fnv1a(runtimeDir())));
    semName = prefix + bare;
    return kOk;
}

} // namespace platform
