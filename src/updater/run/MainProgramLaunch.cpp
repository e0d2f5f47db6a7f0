/*
 * Finds, closes and starts the desktop program of an install folder, and undoes an install whose
 * new build stays silent. launchAndAwaitHealth ties the steps together: it prepares the health
 * event, has launchMainProgram close a running copy and start the new one, then waits. On silence
 * it closes the new build, rolls the files back and starts the program again. Processes are
 * recognised by their executable path under /proc. Two files in the data folder speak to the
 * desktop program: the closing flag exists only around a quit request, and the result file stands
 * in for the command-line mark when that cannot be passed.
 */
#include "updater/run/MainProgramLaunch.h"

#include "platform/process/NamedEvent.h"
#include "platform/process/ProcessMark.h"
#include "platform/process/Process.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/install/UpdateApply.h"
#include "shared/update/settings/UpdateLog.h"
#include "shared/update/settings/UserDataRoot.h"
#include "updater/run/ServiceClient.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace updater {

using namespace update_engine;

namespace {

constexpr const char *kHealthEvent = "Local\\Dovrel.UpdateHealthy";
constexpr const char *kUpdateMark = "--update-result=success";
constexpr int kQuitWaitMs = 30000;
constexpr int kLaunchWaitMs = 10000;
constexpr int kHealthWaitMs = 60000;
constexpr int kPollStepMs = 100;
constexpr const char *kRunUser = "/usr/sbin/runuser";

// An empty result means there is no data folder, and callers skip their file then. The mkdir
// result is ignored because the folder normally exists already; a real failure shows when the file
// is written.
std::string dataFolderFile(const char *name)
{
    const std::string root = userDataRoot();
    if (root.empty())
        return std::string();
    ::mkdir(root.c_str(), 0700);
    return joinPath(root, name);
}

bool isRegular(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Waits for a process to end through its pidfd; true once it has.
bool waitForExit(pid_t pid, int timeoutMs, bool signalFirst)
{
    // The descriptor stays bound to this one process, so a process id reused later is neither
    // signalled nor waited for.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true; // already gone
    if (signalFirst)
        ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0);
    // Fixed once, so a poll repeated after an interrupting signal only gets the time that remains.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        // Clamped at zero because a negative timeout would make poll wait for ever.
        const int rc = ::poll(&pfd, 1, int(std::max<long long>(0, left.count())));
        // A pidfd becomes readable when its process ends.
        if (rc > 0) {
            ended = true;
            break;
        }
        if (rc == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    return ended;
}

// Starts from the updater's own environment. For another user the variables naming the account and
// its home are replaced, so that the program does not work in the updater's home; the rest is
// passed on as it stands.
platform::Environment environmentFor(uid_t uid)
{
    platform::Environment env = platform::currentEnvironment();
    if (uid == ::geteuid())
        return env;
    if (const passwd *pw = ::getpwuid(uid)) {
        env["HOME"] = pw->pw_dir;
        env["USER"] = pw->pw_name;
        env["LOGNAME"] = pw->pw_name;
        env["SHELL"] = pw->pw_shell;
    }
    return env;
}

std::string userNameOf(uid_t uid)
{
    const passwd *pw = ::getpwuid(uid);
    return pw ? std::string(pw->pw_name) : std::string();
}

} // namespace

int handOverWaitMs(int defaultMs)
{
    const char *env = std::getenv("DOVREL_UPDATER_WAIT_MS");
    if (!env || !*env)
        return defaultMs;
    char *end = nullptr;
    const long value = std::strtol(env, &end, 10);
    // The whole text must be a number that is not negative, else the default stands: "250ms" is
    // ignored.
    if (!end || *end != '\0' || value < 0)
        return defaultMs;
    // With a default of 30000, "500" gives 500 and "99999" gives 30000. Zero is allowed and makes
    // the waits check once without pausing.
    return int(std::min<long>(value, defaultMs));
}

std::string updateClosingFlagPath()
{
    return dataFolderFile("update_closing.flag");
}

std::string updateResultPath()
{
    return dataFolderFile("update_result.txt");
}

std::string mainProgramPath(const std::string &installDir)
{
    return joinPath(installDir, platform::programFileName(platform::Program::Desktop));
}

// Walks /proc and compares executable paths. With several matches the one listed first wins, which
// need not be the oldest.
pid_t findProcessByImage(const std::string &path)
{
    if (path.empty())
        return 0;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return 0;
    pid_t found = 0;
    while (dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only wholly numeric names are processes; entries such as "self" or "meminfo" are passed
        // over.
        if (pid <= 0 || !end || *end != '\0')
            continue;
        if (platform::executablePathOf(pid_t(pid)) == path) {
            found = pid_t(pid);
            break;
        }
    }
    ::closedir(proc);
    return found;
}

pid_t findMainProgramPid(const std::string &installDir)
{
    return findProcessByImage(mainProgramPath(installDir));
}

// A given process id is believed only if its executable matches, which guards against a stale or
// reused number. When it matches, it wins over whatever copy a search would find first.
pid_t resolveMainProgramPid(pid_t pid, const std::string &installDir)
{
    if (pid > 0 && platform::executablePathOf(pid) == mainProgramPath(installDir))
        return pid;
    return findMainProgramPid(installDir);
}

bool requestMainProgramQuit(pid_t pid, std::string &error)
{
    if (pid <= 0)
        return true;
    // The flag is written before the signal goes out, so it is already there when the program
    // starts to quit. A failed write is ignored, since the signal still asks for the same thing.
    const std::string flag = updateClosingFlagPath();
    std::string ignored;
    if (!flag.empty()) {
        // The flag names the run it closes, so that no other run of the
        // desktop program (a later start, a reused process id) takes it for its own.
        platform::ProcessMark mark;
        // Falls back to the bare word when the process can no longer be marked.
        writeFileBytes(flag, platform::markOfProcess(pid, mark) ? "closing " + platform::formatProcessMark(mark)
                                                                 : std::string("closing"),
                       ignored);
    }
    const bool ended = waitForExit(pid, handOverWaitMs(kQuitWaitMs), true);
    // Removed after a timeout as well, so that the request does not linger for a later start.
    if (!flag.empty())
        ::unlink(flag.c_str());
    if (!ended) {
        error = "主程序没有退出，请先手动关闭再更新";
        return false;
    }
    return true;
}

bool processIntegrityLevel(pid_t pid, std::uint32_t &level)
{
    // Files under /proc report no size: read until the end.
    std::string status;
    std::FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
    if (!file)
        return false;
    char piece[4096];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        status.append(piece, got);
    std::fclose(file);
    // The newline ties the match to the start of a line; the offset of 5 below skips it together
    // with "Uid:".
    const std::size_t at = status.find("\nUid:");
    if (at == std::string::npos)
        return false;
    // Real, effective, saved and filesystem ids: the effective one decides.
    char *end = nullptr;
    // The first call only moves past the real id. For "Uid: 1000 0 0 0" it reads 1000, and the
    // next call, starting at end, reads the effective id 0.
    std::strtoul(status.c_str() + at + 5, &end, 10);
    const unsigned long effective = std::strtoul(end, &end, 10);
    level = std::uint32_t(effective);
    return true;
}

// The variables are consulted only when elevated, PKEXEC_UID first. An unset, empty or not wholly
// numeric value moves on to the next, and the real user id is the last resort.
uid_t desktopUserId()
{
    if (platform::isElevated()) {
        for (const char *name : {"PKEXEC_UID", "SUDO_UID"}) {
            const char *value = std::getenv(name);
            char *end = nullptr;
            if (value && *value) {
                const unsigned long uid = std::strtoul(value, &end, 10);
                if (end && *end == '\0')
                    return uid_t(uid);
            }
        }
    }
    return ::getuid();
}

bool verifyLaunchedProcess(const std::string &image, pid_t previousPid, std::string &error)
{
    // Compared for the log only: a process with another user id, or an unreadable one, still
    // counts as launched.
    const std::uint32_t shellLevel = std::uint32_t(desktopUserId());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(handOverWaitMs(kLaunchWaitMs));
    for (;;) {
        const pid_t pid = findProcessByImage(image);
        // The copy that ran before the launch is no proof of a new start.
        if (pid != 0 && pid != previousPid) {
            std::uint32_t level = 0;
            if (!processIntegrityLevel(pid, level))
                logLine("WARN", "launch app: integrity of pid=%lu unknown, treat as launched", (unsigned long)pid);
            else if (level == shellLevel)
                logLine("WARN", "launch app: pid=%lu integrity=0x%lx, same as explorer", (unsigned long)pid,
                        (unsigned long)level);
            else
                logLine("WARN",
                        "launch app: pid=%lu integrity=0x%lx, explorer=0x%lx; keep it (drag-drop from explorer may "
                        "be blocked by UIPI)",
                        (unsigned long)pid, (unsigned long)level, (unsigned long)shellLevel);
            return true;
        }
        // Tested after the search, so there is at least one look even when the wait is shortened
        // to zero.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
    }
    error = "没有找到新启动的程序进程";
    return false;
}

// Success means only that the start was accepted; the caller confirms with verifyLaunchedProcess
// that the program is running.
bool launchWithExplorerToken(const std::string &application, const std::string &arguments,
                             const std::string &folder, std::string &error)
{
    const uid_t uid = desktopUserId();
    platform::ProcessIdentity identity;
    if (!platform::identityOfUser(uid, identity)) {
        error = "找不到资源管理器窗口";
        return false;
    }
    std::vector<std::string> args;
    // Handed over as a single argument and not split at spaces.
    if (!arguments.empty())
        args.push_back(arguments);
    const platform::Error err =
        platform::startDetachedAs(&identity, application, args, environmentFor(uid), folder);
    if (err != platform::kOk) {
        error = "以普通权限启动新版本失败：" + std::to_string(err);
        return false;
    }
    return true;
}

bool launchMainProgram(const std::string &installDir, bool afterUpdate)
{
    const std::string exe = mainProgramPath(installDir);
    // Checked before a running copy is closed, so a missing program file does not cost the user
    // the one still open.
    if (!isRegular(exe))
        return false;
    const std::string arguments = afterUpdate ? kUpdateMark : "";
    // Kept beyond the quit request, because the checks below need it to tell the new process from
    // the old.
    const pid_t previous = findProcessByImage(exe);
    if (previous != 0) {
        logLine("WARN", "launch app: previous instance pid=%lu still running; closing it", (unsigned long)previous);
        std::string error;
        // A copy that will not quit is logged, and the launch goes on regardless.
        if (!requestMainProgramQuit(previous, error))
            logLine("WARN", "launch app: close previous instance failed: %s", error.c_str());
    }
    // An elevated updater must not start the program with its own rights, so it switches to the
    // desktop user. The first way counts only once the process has been seen; otherwise the second
    // is tried.
    if (platform::isElevated()) {
        std::string error;
        if (launchWithExplorerToken(exe, arguments, installDir, error) &&
            verifyLaunchedProcess(exe, previous, error)) {
            logLine("WARN", "launch app: method1(shell token) ok");
            return true;
        }
        logLine("WARN", "launch app: method1 failed: %s", error.c_str());
        if (afterUpdate) {
            // Written before the second start so that the new build can find it; a failed write
            // does not stop the launch.
            std::string ignored;
            const std::string result = updateResultPath();
            if (!result.empty())
                writeFileBytes(result, "success", ignored);
        }
        // The second way passes no argument: the result file carries the mark.
        const uid_t uid = desktopUserId();
        // "--" ends runuser's own options, so what follows is taken as the command to run.
        const platform::Error err = platform::startDetachedAs(nullptr, kRunUser, {"-u", userNameOf(uid), "--", exe},
                                                              environmentFor(uid), std::string());
        if (err != platform::kOk || userNameOf(uid).empty())
            error = "让资源管理器启动新版本失败";
        else if (verifyLaunchedProcess(exe, previous, error)) {
            logLine("WARN", "launch app: method2(explorer) ok");
            return true;
        }
        logLine("WARN", "launch app: method2 failed: %s", error.c_str());
        return false;
    }
    // Without elevation the program inherits the updater's own user and environment. The result
    // reports only that the start worked, with no look for the process.
    std::vector<std::string> args;
    if (afterUpdate)
        args.push_back(kUpdateMark);
    return platform::startDetachedAs(nullptr, exe, args, platform::currentEnvironment(), installDir) ==
           platform::kOk;
}

bool launchAndAwaitHealth(const std::string &installDir, const std::string &workDir, bool serviceRollback,
                          std::string &error, const RollbackStep &rollback)
{
    platform::NamedEvent healthy;
    // Created before the launch, so that a quick report from the new build is not missed.
    const bool haveEvent = healthy.create(kHealthEvent, true, false) == platform::kOk;
    if (haveEvent)
        healthy.reset();
    // This exit leaves the installed files as they are; the rollback below is for a build that was
    // launched but did not prove healthy.
    if (!launchMainProgram(installDir, true)) {
        logLine("ERROR", "launch new version failed");
        error = "启动新版本失败：新进程没有起来（可能刚启动就退出，或被单实例检测拦下）";
        return false;
    }
    if (haveEvent) {
        if (healthy.wait(handOverWaitMs(kHealthWaitMs)) == platform::kOk)
            return true;
    } else {
        // Without the event, a build still running after 10 s counts as healthy.
        std::this_thread::sleep_for(std::chrono::milliseconds(handOverWaitMs(kLaunchWaitMs)));
        if (findMainProgramPid(installDir) != 0)
            return true;
    }

    // A new build that runs but never reported is closed before its files go back.
    std::string quitError;
    // When the new build has already gone, the lookup gives 0 and the request succeeds at once. A
    // build that will not quit does not hold up the rollback.
    if (!requestMainProgramQuit(findMainProgramPid(installDir), quitError))
        logLine("WARN", "health wait: close new version failed: %s", quitError.c_str());
    std::string rollbackError;
    if (serviceRollback) {
        bool rolledBack = false;
        std::string message, serviceError;
        // The request must succeed and the service must also say that it rolled back; otherwise
        // the local way below is tried.
        if (requestServiceRollback(rolledBack, message, serviceError) && rolledBack) {
            launchMainProgram(installDir, false);
            error = "新版本没有启动成功，已回滚到上一个版本";
            return false;
        }
        // Kept for the final message in case the local rollback fails without a text of its own.
        if (!serviceError.empty())
            rollbackError = serviceError;
    }
    // An empty std::function tests false, so without a given step the local rollback runs.
    if (rollback ? rollback(rollbackError) : rollbackUpdate(installDir, workDir, rollbackError)) {
        // Started without the success mark, since the update did not hold. The function still
        // returns false: a good rollback is a failed update.
        launchMainProgram(installDir, false);
        error = "新版本没有启动成功，已回滚到上一个版本";
        return false;
    }
    error = "新版本没有启动成功，回滚也失败：" + rollbackError;
    return false;
}

} // namespace updater
