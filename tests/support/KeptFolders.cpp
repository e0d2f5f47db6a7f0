/*
 * Puts folders into states in which writing fails, so tests can check how programs cope.
 * setImmutable flips a file system flag on the real path, and the caller has to turn it off again
 * before the path can be deleted. The other two functions rerun this same test program, limited to
 * a filter, in a private mount namespace where the folder is read-only or very small; the caller's
 * own view does not change.
 */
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
    // The flags are read first so that the others survive the change. If reading fails, the write
    // is skipped, as it would start from 0 and clear them.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

namespace {

// Runs this test program with `gtestFilter` in a private mount namespace after
// `mount` (shell commands; exit 99 when they cannot be done).
ChildResult runInMountNamespace(const std::string &mount, const std::string &gtestFilter, const std::string &envName,
                                const std::string &envValue, bool &skipped)
{
    skipped = false;
    // readlink adds no end mark; the zeroed array and the byte held back supply it. The link is
    // read here because inside the shell it would name the shell.
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        skipped = true;
        return ChildResult();
    }
    ChildOptions options;
    options.env = {{envName, envValue}};
    // exec replaces the shell, so the exit code is that of the test program. Paths stand in single
    // quotes and must not contain one.
    const std::string script = mount + " || exit 99; exec '" + self + "' --gtest_filter=" + gtestFilter;
    ChildResult r = runChild("/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/sh", "-c", script}, options);
    // Either the mount commands gave 99, or unshare itself failed and named itself on stderr;
    // other failures count as real results.
    skipped = r.exitCode == 99 || (r.exitCode != 0 && r.err.find("unshare") != std::string::npos);
    return r;
}

} // namespace

ChildResult runWithFolderReadOnly(const std::string &folder, const std::string &gtestFilter,
                                  const std::string &envName, const std::string &envValue, bool &skipped)
{
    // The folder is first bound onto itself to become a mount of its own; only then can the
    // remount make just that folder read-only.
    return runInMountNamespace("mount --bind '" + folder + "' '" + folder + "' && mount -o remount,ro,bind '" +
                                   folder + "' '" + folder + "'",
                               gtestFilter, envName, envValue, skipped);
}

ChildResult runWithFolderFull(const std::string &folder, std::size_t bytes, const std::string &gtestFilter,
                              const std::string &envName, const std::string &envValue, bool &skipped)
{
    // The new tmpfs starts empty and hides what the folder held. Its size is rounded up to whole
    // memory pages.
    return runInMountNamespace("mount -t tmpfs -o size=" + std::to_string(bytes) + ",mode=0755 tmpfs '" + folder +
                                   "'",
                               gtestFilter, envName, envValue, skipped);
}

} // namespace dvtest
