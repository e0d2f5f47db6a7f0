#include "support/KeptFolders.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dvtest {

bool setImmutable(const std::string &path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

ChildResult runWithFolderReadOnly(const std::string &folder, const std::string &gtestFilter,
                                  const std::string &envName, const std::string &envValue, bool &skipped)
{
    skipped = false;
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        skipped = true;
        return ChildResult();
    }
    ChildOptions options;
    options.env = {{envName, envValue}};
    const std::string script = "mount --bind '" + folder + "' '" + folder + "' && mount -o remount,ro,bind '" +
                               folder + "' '" + folder + "' || exit 99; exec '" + self +
                               "' --gtest_filter=" + gtestFilter;
    ChildResult r = runChild("/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/sh", "-c", script}, options);
    skipped = r.exitCode == 99 || (r.exitCode != 0 && r.err.find("unshare") != std::string::npos);
    return r;
}

} // namespace dvtest
