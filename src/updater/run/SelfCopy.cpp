#include "updater/run/SelfCopy.h"

#include "platform/fs/Paths.h"
#include "platform/process/ExecArgs.h"
#include "platform/process/Process.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/install/VersionCleanup.h"
#include "shared/update/settings/UpdateLog.h"
#include "updater/run/MainProgramLaunch.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace updater {

using update_engine::logLine;

namespace {

constexpr const char *kCopyFolderName = "DovrelUpdate";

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

// A folder of ours that nobody else may enter (no link in its place).
bool isPrivateFolder(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

void removeCopyFolder(const std::string &folder)
{
    update_engine::deleteDirectoryTree(folder);
    ::rmdir(folder.c_str());
}

// Copy folders of runs that ended: ours, named by a process id that is gone,
// and no copy running from them (an interactive copy outlives its starter).
void removeStaleCopies(const std::string &root)
{
    DIR *dir = ::opendir(root.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isDigits(name) || name.size() > 9)
            continue;
        const std::string path = update_engine::joinPath(root, name);
        const std::string copy = update_engine::joinPath(path, platform::programFileName(platform::Program::Updater));
        if (isPrivateFolder(path) && !platform::processExists(pid_t(std::atol(name.c_str()))) &&
            findProcessByImage(copy) == 0)
            stale.push_back(path);
    }
    ::closedir(dir);
    for (const std::string &path : stale)
        removeCopyFolder(path);
}

// Copies the running program to `target`, which must not exist yet.
bool copySelfExclusive(const std::string &target)
{
    const int in = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            ok = errno == EINTR;
            continue;
        }
        ssize_t done = 0;
        while (ok && done < got) {
            const ssize_t put = ::write(out, buffer + done, std::size_t(got - done));
            ok = put > 0 || (put < 0 && errno == EINTR);
            done += put > 0 ? put : 0;
        }
    }
    ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    if (!ok && out >= 0)
        ::unlink(target.c_str());
    return ok;
}

// Creates the copy's folder; "" when it cannot be made private.
std::string makeCopyFolder()
{
    const std::string root = tempCopyRoot();
    // Shared by the users of the machine like the temporary folder itself.
    if (::mkdir(root.c_str(), 01777) == 0)
        ::chmod(root.c_str(), 01777);
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    removeStaleCopies(root);
    const std::string folder = update_engine::joinPath(root, std::to_string(::getpid()));
    if (::mkdir(folder.c_str(), 0700) != 0 || !isPrivateFolder(folder))
        return std::string();
    return folder;
}

std::string commandLineText(const std::vector<std::string> &args)
{
    std::string line;
    for (const std::string &a : args)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return line;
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
    const char *tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp && platform::isAbsolutePath(tmp) ? tmp : "/tmp";
    return update_engine::joinPath(platform::normalizePath(base), kCopyFolderName);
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
    const std::string folder = makeCopyFolder();
    if (folder.empty())
        return false;
    const std::string target = update_engine::joinPath(folder, platform::programFileName(platform::Program::Updater));
    if (!copySelfExclusive(target)) {
        logLine("WARN", "self copy to temp failed, continue in place: %s", target.c_str());
        removeCopyFolder(folder);
        return false;
    }
    std::vector<std::string> args = arguments;
    args.push_back("--from-temp");
    if (!options.install_dir.empty()) {
        args.push_back("--install-dir");
        args.push_back(options.install_dir);
    }
    if (!options.work_dir.empty()) {
        args.push_back("--work-dir");
        args.push_back(options.work_dir);
    }
    logLine("WARN", "relaunch from temp: %s %s", quoteArgument(target).c_str(), commandLineText(args).c_str());
    if (c == "ui") {
        const platform::Error err = platform::startDetachedAs(nullptr, target, args, platform::currentEnvironment());
        if (err != platform::kOk) {
            logLine("WARN", "relaunch from temp failed: %lu", (unsigned long)err);
            removeCopyFolder(folder);
            return false;
        }
        exitCode = 0;
        return true;
    }
    std::vector<std::string> argv{target};
    argv.insert(argv.end(), args.begin(), args.end());
    const platform::ExecArray execArgv(argv);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, target.c_str(), nullptr, nullptr, execArgv.get(), environ);
    if (rc != 0) {
        logLine("WARN", "relaunch from temp failed: %lu", (unsigned long)platform::fromErrno(rc));
        removeCopyFolder(folder);
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kExitInstallFailed;
    return true;
}

void removeOwnTempCopy(const UpdaterOptions &options)
{
    if (!options.from_temp)
        return;
    const std::string self = platform::ownExecutablePath();
    const std::string folder = platform::parentPath(self);
    if (platform::parentPath(folder) != tempCopyRoot() || !isDigits(platform::fileNamePart(folder)) ||
        !isPrivateFolder(folder))
        return;
    removeCopyFolder(folder);
}

} // namespace updater
