#include "updater/run/SelfCopy.h"

#include "platform/fs/FdIo.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/Paths.h"
#include "platform/process/ChildSignals.h"
#include "platform/process/ExecArgs.h"
#include "platform/process/Process.h"
#include "shared/update/EngineFiles.h"
#include "platform/fs/UniqueFd.h"
#include "shared/update/settings/UpdateLog.h"
#include "updater/run/MainProgramLaunch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace updater {

using update_engine::logLine;
using platform::UniqueFd;

namespace {

constexpr const char *kCopyFolderName = "DovrelUpdate";
// A fresh folder of its own, in the same base, when "DovrelUpdate" cannot be trusted.
constexpr const char *kFreshFolderPrefix = "DovrelUpdate-";
// The base of a process of the administrator without a runtime folder.
constexpr const char *kSystemRunFolder = "/run/dovrel";

bool isDigits(const std::string &text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The folder the copy folders live in: the user's runtime folder, or for the
// administrator without one of its own (started by the service, or with the
// runtime folder of the user who asked) a folder only the administrator may
// write.
std::string copyBase()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && *runtime && platform::isAbsolutePath(runtime) && ::stat(runtime, &st) == 0 &&
        st.st_uid == ::geteuid())
        return platform::normalizePath(runtime);
    if (::geteuid() == 0)
        return kSystemRunFolder;
    return platform::runtimeDir();
}

int openBase(const std::string &base)
{
    if (base == kSystemRunFolder) {
        std::string why;
        // Shared with the service's sockets (mode 0755): only root may write it.
        const int fd = platform::openOwnFolder(base, true, why, 022);
        if (fd < 0)
            logLine("WARN", "copy folder refused: %s (%s)", base.c_str(), why.c_str());
        return fd;
    }
    return ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Copy folders of runs that ended: ours, named by a process id that is gone,
// and no copy running from them (an interactive copy outlives its starter).
// The walk is by descriptor and removes only what this user owns.
void removeStaleCopies(int rootFd, const std::string &root)
{
    const int listFd = ::dup(rootFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isDigits(name) || name.size() > 9)
            continue;
        struct stat st {};
        if (::fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
            continue;
        const std::string copy = update_engine::joinPath(update_engine::joinPath(root, name),
                                                         platform::programFileName(platform::Program::Updater));
        if (S_ISDIR(st.st_mode) && (platform::processExists(pid_t(std::atol(name.c_str()))) ||
                                    findProcessByImage(copy) != 0))
            continue;
        stale.push_back(name);
    }
    ::closedir(dir);
    for (const std::string &name : stale)
        platform::removeOwnTreeAt(rootFd, name);
}

// Opens <base>/DovrelUpdate/<pid>, or a fresh <base>/DovrelUpdate-XXXXXX
// when "DovrelUpdate" is not this user's own; -1 when neither can be made.
int openCopyFolder(std::string &folder)
{
    const std::string base = copyBase();
    UniqueFd baseFd(openBase(base));
    if (baseFd.get() < 0)
        return -1;
    std::string why;
    UniqueFd rootFd(platform::openOwnFolderAt(baseFd.get(), kCopyFolderName, true, why));
    const std::string root = update_engine::joinPath(base, kCopyFolderName);
    if (rootFd.get() >= 0) {
        removeStaleCopies(rootFd.get(), root);
        const std::string pid = std::to_string(::getpid());
        platform::removeOwnTreeAt(rootFd.get(), pid);
        const int fd = platform::openOwnFolderAt(rootFd.get(), pid, true, why, 077);
        if (fd >= 0) {
            folder = update_engine::joinPath(root, pid);
            return fd;
        }
        logLine("WARN", "copy folder refused: %s (%s)", update_engine::joinPath(root, pid).c_str(), why.c_str());
        return -1;
    }
    logLine("WARN", "copy folder refused: %s (%s)", root.c_str(), why.c_str());
    std::string fresh = update_engine::joinPath(base, std::string(kFreshFolderPrefix) + "XXXXXX");
    if (!::mkdtemp(&fresh[0]))
        return -1;
    const int fd = platform::openOwnFolderAt(baseFd.get(), platform::fileNamePart(fresh), false, why, 077);
    if (fd < 0) {
        logLine("WARN", "copy folder refused: %s (%s)", fresh.c_str(), why.c_str());
        return -1;
    }
    folder = fresh;
    return fd;
}

// Copies the running program into `folderFd` as `name`, which must not exist
// yet, and opens what was written for starting: -1 on failure.
int writeSelfCopy(int folderFd, const std::string &name)
{
    UniqueFd in(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    UniqueFd out(in.get() >= 0 ? platform::createFileExclusiveAt(folderFd, name, 0700) : -1);
    bool ok = out.get() >= 0;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            ok = errno == EINTR;
            continue;
        }
        ok = platform::writeAllToFd(out.get(), buffer.data(), std::size_t(got));
    }
    struct stat written {};
    ok = ok && ::fstat(out.get(), &written) == 0;
    if (out.get() >= 0 && ::close(out.get()) != 0)
        ok = false;
    out.release();
    // The program is started from a descriptor of the very file written: a
    // name swapped in meanwhile is never run.
    UniqueFd exe(ok ? ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    struct stat opened {};
    if (exe.get() >= 0 && ::fstat(exe.get(), &opened) == 0 && opened.st_dev == written.st_dev &&
        opened.st_ino == written.st_ino && opened.st_uid == ::geteuid() && S_ISREG(opened.st_mode) &&
        opened.st_nlink == 1)
        return exe.release();
    ::unlinkat(folderFd, name.c_str(), 0);
    return -1;
}

// Starts the program open at `exeFd` with `argv`: waits for it and gives its
// exit code, or (`detached`) leaves it running in a session of its own.
platform::Error startCopy(int exeFd, const std::vector<std::string> &argv, bool detached, int &exitCode)
{
    const platform::ExecArray execArgv(argv);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return platform::lastError();
    const pid_t child = ::fork();
    if (child < 0) {
        const platform::Error err = platform::lastError();
        ::close(report[0]);
        ::close(report[1]);
        return err;
    }
    if (child == 0) {
        ::close(report[0]);
        platform::resetSignalsForExec();
        if (detached) {
            ::setsid();
            const pid_t grandchild = ::fork();
            if (grandchild != 0) {
                const int err = grandchild < 0 ? errno : 0;
                if (err != 0)
                    (void)!::write(report[1], &err, sizeof err);
                ::_exit(0);
            }
            // Detached: no stream of the starter is held open.
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
        }
        ::fexecve(exeFd, execArgv.get(), environ);
        const int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    // The pipe closes at the exec; a failed start writes its errno first.
    int err = 0;
    ssize_t got;
    while ((got = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int status = 0;
    if (detached || got == ssize_t(sizeof err)) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (got == ssize_t(sizeof err))
            return platform::fromErrno(err);
        exitCode = 0;
        return platform::kOk;
    }
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kExitInstallFailed;
    return platform::kOk;
}

std::string commandLineText(const std::vector<std::string> &args)
{
    std::string line;
    for (const std::string &a : args)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return line;
}

// Removes a copy folder and what this user owns in it, never following a link.
void removeCopyFolder(const std::string &folder)
{
    if (!platform::removeOwnTree(folder))
        logLine("WARN", "copy folder not fully removed: %s", folder.c_str());
}

} // namespace

std::string quoteArgument(const std::string &argument)
{
    if (argument.empty())
        return "\"\"";
    if (argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string tempCopyRoot()
{
    return update_engine::joinPath(copyBase(), kCopyFolderName);
}

std::vector<std::string> tempCopyArguments(const UpdaterOptions &options, const std::vector<std::string> &arguments)
{
    std::vector<std::string> extra{"--from-temp"};
    if (!options.install_dir.empty()) {
        extra.insert(extra.end(), {"--install-dir", options.install_dir});
    }
    if (!options.work_dir.empty()) {
        extra.insert(extra.end(), {"--work-dir", options.work_dir});
    }
    return continuedArguments(arguments, extra);
}

bool relaunchFromTempCopy(const UpdaterOptions &options, const std::vector<std::string> &arguments,
                          int &exitCode)
{
    const std::string &c = options.command;
    if (options.from_temp || options.elevated || (c != "ui" && c != "update" && c != "apply"))
        return false;
    const std::string self = platform::ownExecutablePath();
    if (!platform::pathsEqual(platform::parentPath(self), options.install_dir))
        return false;
    std::string folder;
    UniqueFd folderFd(openCopyFolder(folder));
    if (folderFd.get() < 0) {
        logLine("WARN", "no private folder for the self copy, continue in place");
        return false;
    }
    const std::string name = platform::programFileName(platform::Program::Updater);
    const std::string target = update_engine::joinPath(folder, name);
    UniqueFd exe(writeSelfCopy(folderFd.get(), name));
    if (exe.get() < 0) {
        logLine("WARN", "self copy to temp failed, continue in place: %s", target.c_str());
        removeCopyFolder(folder);
        return false;
    }
    const std::vector<std::string> args = tempCopyArguments(options, arguments);
    logLine("WARN", "relaunch from temp: %s %s", quoteArgument(target).c_str(), commandLineText(args).c_str());
    std::vector<std::string> argv{target};
    argv.insert(argv.end(), args.begin(), args.end());
    const platform::Error err = startCopy(exe.get(), argv, c == "ui", exitCode);
    if (err != platform::kOk) {
        logLine("WARN", "relaunch from temp failed: %lu", (unsigned long)err);
        removeCopyFolder(folder);
        return false;
    }
    return true;
}

void removeOwnTempCopy(const UpdaterOptions &options)
{
    if (!options.from_temp)
        return;
    const std::string folder = platform::parentPath(platform::ownExecutablePath());
    const std::string name = platform::fileNamePart(folder);
    const bool perProcess = platform::parentPath(folder) == tempCopyRoot() && isDigits(name);
    const bool fresh = platform::parentPath(folder) == copyBase() && name.size() == 19 &&
                       name.compare(0, std::strlen(kFreshFolderPrefix), kFreshFolderPrefix) == 0;
    if (perProcess || fresh)
        removeCopyFolder(folder);
}

} // namespace updater
