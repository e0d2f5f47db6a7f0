#include "service/ipc/CallerRights.h"

#include "platform/Error.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "service/ipc/ClientCheck.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utmpx.h>

extern char **environ;

const char kAdminGroupsValue[] = "AdminGroups";
const char kPolkitAction[] = "org.dovrel.service.manage";

namespace {

constexpr int kPolkitTimeoutMs = 3000;

bool userName(std::uint32_t uid, std::string &name, gid_t &primary)
{
    passwd pw {};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid_t(uid), &pw, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    name = found->pw_name;
    primary = found->pw_gid;
    return true;
}

bool groupId(const std::string &name, gid_t &gid)
{
    group gr {};
    group *found = nullptr;
    std::vector<char> buffer(65536);
    if (getgrnam_r(name.c_str(), &gr, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    gid = found->gr_gid;
    return true;
}

// The process's start time in clock ticks since boot (field 22 of its stat
// file), "" when it cannot be read.
std::string processStartTime(std::uint32_t pid)
{
    std::string text;
    if (platform::readWholeFile("/proc/" + std::to_string(pid) + "/stat", text, 65536) != platform::kOk) {
        return std::string();
    }
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return std::string();
    }
    // Fields after the command name start with the third (the state).
    std::size_t pos = close + 1;
    for (int field = 3; field <= 22; ++field) {
        pos = text.find_first_not_of(' ', pos);
        if (pos == std::string::npos) {
            return std::string();
        }
        const std::size_t end = text.find(' ', pos);
        if (field == 22) {
            const std::string value = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            return value.find_first_not_of("0123456789") == std::string::npos ? value : std::string();
        }
        pos = end;
    }
    return std::string();
}

// Runs `argv` with its output discarded; its exit code, or -1 when it could
// not run, ended by a signal or was stopped after `timeoutMs`.
int runQuietly(const std::vector<std::string> &args, int timeoutMs)
{
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string pkcheckProgram()
{
    const char *over = std::getenv("DOVREL_PKCHECK");
    if (over && *over) {
        return over;
    }
    return "/usr/bin/pkcheck";
}

} // namespace

std::vector<std::string> AdminGroupNames()
{
    std::vector<std::string> names;
    std::string current;
    for (const char c : CachedServiceText(kAdminGroupsValue) + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!current.empty()) {
                names.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    if (names.empty()) {
        names = {"sudo", "wheel", "adm"};
    }
    return names;
}

bool UserInGroups(std::uint32_t uid, std::uint32_t gid, const std::vector<std::string> &groups)
{
    std::vector<gid_t> wanted;
    for (const std::string &name : groups) {
        gid_t id = 0;
        if (groupId(name, id)) {
            wanted.push_back(id);
        }
    }
    if (wanted.empty()) {
        return false;
    }
    const auto isWanted = [&wanted](gid_t id) {
        for (const gid_t w : wanted) {
            if (w == id) {
                return true;
            }
        }
        return false;
    };
    if (gid != 0xffffffffu && isWanted(gid_t(gid))) {
        return true;
    }
    std::string name;
    gid_t primary = 0;
    if (!userName(uid, name, primary)) {
        return false;
    }
    int count = 64;
    std::vector<gid_t> list(static_cast<std::size_t>(count));
    if (getgrouplist(name.c_str(), primary, list.data(), &count) < 0) {
        list.resize(std::size_t(count));
        if (getgrouplist(name.c_str(), primary, list.data(), &count) < 0) {
            return false;
        }
    }
    list.resize(std::size_t(count));
    for (const gid_t id : list) {
        if (isWanted(id)) {
            return true;
        }
    }
    return false;
}

bool IsLoggedOnUser(std::uint32_t uid)
{
    struct stat st {};
    const std::string runtime = "/run/user/" + std::to_string(uid);
    if (::lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid_t(uid)) {
        return true;
    }
    std::string name;
    gid_t primary = 0;
    if (!userName(uid, name, primary)) {
        return false;
    }
    // The login records are read through one process-wide cursor.
    static std::mutex recordsLock;
    std::lock_guard<std::mutex> guard(recordsLock);
    bool found = false;
    setutxent();
    while (const utmpx *entry = getutxent()) {
        if (entry->ut_type == USER_PROCESS && entry->ut_pid > 0 &&
            std::string(entry->ut_user, strnlen(entry->ut_user, sizeof(entry->ut_user))) == name &&
            (::kill(entry->ut_pid, 0) == 0 || errno == EPERM)) {
            found = true;
            break;
        }
    }
    endutxent();
    return found;
}

CallerRights ReadCallerRights(const platform::PeerIdentity &peer)
{
    CallerRights rights;
    if (!peer.known) {
        return rights;
    }
    rights.known = true;
    rights.pid = peer.pid;
    rights.uid = peer.uid;
    rights.gid = peer.gid;
    rights.full = peer.uid == 0 || peer.uid == std::uint32_t(::geteuid());
    if (!rights.full) {
        rights.admin = UserInGroups(peer.uid, peer.gid, AdminGroupNames());
        rights.loggedOn = rights.admin || IsLoggedOnUser(peer.uid);
    }
    return rights;
}

bool IsReadOnlyOp(const std::string &op)
{
    static const char *const kReadOnly[] = {"ping",       "service.status", "system.info",
                                            "registry.get", "clean.scan",   "clean.winsxs.analyze"};
    for (const char *name : kReadOnly) {
        if (op == name) {
            return true;
        }
    }
    return false;
}

bool PolkitAllows(std::uint32_t pid, std::uint32_t uid)
{
    const std::string program = pkcheckProgram();
    if (pid == 0 || ::access(program.c_str(), X_OK) != 0) {
        return false;
    }
    // The start time pins the process: a process id reused by another
    // program does not inherit the answer.
    const std::string start = processStartTime(pid);
    if (start.empty()) {
        return false;
    }
    const std::string process = std::to_string(pid) + "," + start + "," + std::to_string(uid);
    return runQuietly({program, "--action-id", kPolkitAction, "--process", process}, kPolkitTimeoutMs) == 0;
}

bool AuthorizeOp(const CallerRights &caller, const std::string &op, std::uint32_t &err, std::string &msg,
                 std::optional<bool> *polkitAnswer)
{
    if (caller.known) {
        if (caller.full || caller.admin) {
            return true;
        }
        if (caller.loggedOn && IsReadOnlyOp(op)) {
            return true;
        }
        std::optional<bool> askedNow;
        std::optional<bool> &polkit = polkitAnswer ? *polkitAnswer : askedNow;
        if (!polkit) {
            polkit = PolkitAllows(caller.pid, caller.uid);
        }
        if (*polkit) {
            return true;
        }
    }
    err = platform::kAccessDenied;
    msg = IsReadOnlyOp(op) ? "access denied: caller is not a user of this machine"
                           : "access denied: administrator rights required";
    return false;
}
