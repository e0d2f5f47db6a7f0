#pragma once
// The updater's side of the hand-over with the desktop program: finding it,
// asking it to quit before an install, starting it as the desktop user
// afterwards and making sure it runs, rolling the install back when it stays
// silent. The desktop program quits on SIGTERM and when the closing file
// appears, and sets the health event 10 s after it started.
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace updater {

// "update_closing.flag" in the data folder (created, one level), "" when
// there is no data folder.
std::string updateClosingFlagPath();

// "update_result.txt" in the data folder.
std::string updateResultPath();

// <install>/dovrel64
std::string mainProgramPath(const std::string &installDir);

// The first running process whose executable is exactly `path` (a replaced
// file's " (deleted)" counts as that path); 0 when none.
pid_t findProcessByImage(const std::string &path);

// The desktop program of this install folder (a copy elsewhere is not it).
pid_t findMainProgramPid(const std::string &installDir);

// `pid` when it is the install folder's desktop program, else looked up as
// for 0: a process id from the command line is never signalled blindly.
pid_t resolveMainProgramPid(pid_t pid, const std::string &installDir);

// Writes the closing file ("closing pid=<pid> start=<ticks>", naming the run
// it closes: see platform/process/ProcessMark.h), sends one SIGTERM and waits up to 30 s for the
// process to end, then removes the file. A pid of 0, or one that is gone,
// counts as closed. Error: "主程序没有退出，请先手动关闭再更新".
bool requestMainProgramQuit(pid_t pid, std::string &error);

// The "integrity level" of a process: its effective user id.
bool processIntegrityLevel(pid_t pid, std::uint32_t &level);

// The user the desktop belongs to: PKEXEC_UID or SUDO_UID when elevated,
// else our own.
uid_t desktopUserId();

// Waits up to 10 s for a process of `image` other than `previousPid`.
// Error: "没有找到新启动的程序进程".
bool verifyLaunchedProcess(const std::string &image, pid_t previousPid, std::string &error);

// Starts a program as the desktop user (its uid, gid and groups).
// Errors: "找不到资源管理器窗口" (no such user), "以普通权限启动新版本失败：<n>".
bool launchWithExplorerToken(const std::string &application, const std::string &arguments,
                             const std::string &folder, std::string &error);

// Starts the install folder's desktop program, with "--update-result=success"
// when `afterUpdate`; a copy of it still running is asked to quit first.
bool launchMainProgram(const std::string &installDir, bool afterUpdate);

// Starts the new build and waits up to 60 s for its health event; when it
// stays silent, closes it, rolls back (through the service first when
// `serviceRollback`, then locally) and starts the old build. Errors:
// "启动新版本失败：…", "新版本没有启动成功，已回滚到上一个版本",
// "新版本没有启动成功，回滚也失败：<rollback error>". `rollback`, when
// given, takes the place of the local rollback (an install made elevated is
// rolled back elevated).
using RollbackStep = std::function<bool(std::string &error)>;
bool launchAndAwaitHealth(const std::string &installDir, const std::string &workDir, bool serviceRollback,
                          std::string &error, const RollbackStep &rollback = RollbackStep());

// A wait of the hand-over, shortened (never lengthened) by
// $DOVREL_UPDATER_WAIT_MS.
int handOverWaitMs(int defaultMs);

} // namespace updater
