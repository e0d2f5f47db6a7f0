#pragma once
// Process helpers: own identity, elevation, starting and waiting.
#include "platform/Error.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The four programs of the system.
enum class Program { Desktop, Updater, Service, Saver };

// The platform's file name of a program ("dovrel64", "dvupdate", "dovrel_svc", "Glimra").
std::string programFileName(Program program);

// Maps a Windows-style program name ("dovrel64.exe", "Glimra.scr", any case)
// to this platform's file name; other names come back unchanged.
std::string nativeProgramName(const std::string &windowsName);

// Absolute path of the running executable.
std::string ownExecutablePath();

// The picture that stands for a program in launchers and menus: the icon file
// "dovrel.png" the build puts beside the program, else the program itself.
std::string programIconPath(const std::string &programPath);

// Absolute path of the executable of a process, "" when unknown.
std::string executablePathOf(pid_t pid);

// The ids of the running processes (from /proc), in no particular order.
std::vector<pid_t> listProcessIds();

// "Elevated" means effective uid 0.
bool isElevated();

std::string currentUserName();

// Waits until the process ends or the time-out passes. kOk when it ended (or
// did not exist), kTimeout otherwise.
Error waitForPid(pid_t pid, int timeoutMs);

// True when a process with that id exists.
bool processExists(pid_t pid);

// The exit code given when the program still runs after the wait (STILL_ACTIVE).
constexpr int kStillActive = 259;

// Runs argv[0] (looked up in PATH when it has no "/") with the rest of `argv`
// as its arguments and this process's environment, and waits up to
// `timeoutMs` for it. kOk with `exitCode` set once it was started (-1 when it
// ended by a signal, kStillActive when it still runs after the wait); the
// error of the start otherwise (kFileNotFound for a missing program).
Error runAndWait(const std::vector<std::string> &argv, int timeoutMs, int &exitCode);

using Environment = std::map<std::string, std::string>;

// The current process's environment as a map (to build a child's from).
Environment currentEnvironment();

// Starts a program detached from this process (it outlives us) with an
// argument list (no shell) and an explicit environment. `pidOut` receives
// the child's id when given.
Error startDetached(const std::string &program, const std::vector<std::string> &args,
                    const Environment &env, const std::string &workingDir = std::string(),
                    pid_t *pidOut = nullptr);

// Who a started program runs as: its user and group ids and its
// supplementary groups.
struct ProcessIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// The identity of a user of the password database (its groups included);
// false when there is no such user.
bool identityOfUser(uid_t uid, ProcessIdentity &out);

// startDetached with all three standard streams on /dev/null (a caller
// reading our output does not wait for the program), taking `identity`
// before it runs when one is given (needs an elevated caller).
Error startDetachedAs(const ProcessIdentity *identity, const std::string &program,
                      const std::vector<std::string> &args, const Environment &env,
                      const std::string &workingDir = std::string(), pid_t *pidOut = nullptr);

} // namespace platform
