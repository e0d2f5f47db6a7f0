/*
 * Works out what a connection's peer may do and decides each operation from that. The peer's uid
 * settles root and the service's own user at once; for other users, group and login lookups fill a
 * cache shared by all connections and guarded by its mutex. QuickCallerRights only reads that
 * cache, ReadCallerRights does the lookups and stores them, and CurrentCallerRights tries the
 * first before the second. AuthorizeOp takes the resulting rights and turns to polkit only when
 * they do not already cover the operation. One adjustable lifetime limits both the cached rights
 * and a kept polkit answer.
 */
#include "service/ipc/CallerRights.h"

#include "platform/Error.h"
#include "platform/fs/AtomicFile.h"
#include "platform/process/ChildStop.h"
#include "service/ipc/ClientCheck.h"
#include "service/ipc/LoginSessions.h"
#include "service/ipc/UserDatabase.h"
#include "service/TrustedEnvironment.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include "platform/process/TiedChild.h"
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

const char kAdminGroupsValue[] = "AdminGroups";
const char kPolkitAction[] = "org.dovrel.service.manage";

namespace {

constexpr int kPolkitTimeoutMs = 3000;

// The process's start time in clock ticks since boot (field 22 of its stat
// file), "" when it cannot be read.
std::string processStartTime(std::uint32_t pid)
{
    std::string text;
    if (platform::readWholeFile("/proc/" + std::to_string(pid) + "/stat", text, 65536) != platform::kOk) {
        return std::string();
    }
    // The command name stands in parentheses and may itself hold blanks or ")", so counting starts
    // after the last ")": in "12 (a) b) S 1" the third field is "S".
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
        // At the end of the text this becomes npos, and the next round's search then finds nothing
        // and returns "".
        pos = end;
    }
    return std::string();
}

// Runs `argv` with its output discarded; its exit code, or -1 when it could
// not run, ended by a signal or was stopped after `timeoutMs`.
int runQuietly(const std::vector<std::string> &args, int timeoutMs)
{
    // The pointers lead into the strings of `args`, which must stay unchanged until the child has
    // been started.
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    // The program gets an environment of the service's own, nothing the
    // service was started with, and ends with the service however the
    // service ends.
    std::string path = std::string("PATH=") + kServiceSearchPath;
    char *envp[] = {path.data(), nullptr};
    platform::TiedChildStart start;
    start.program = argv[0];
    start.argv = argv.data();
    start.envp = envp;
    pid_t child = 0;
    if (platform::startTiedChild(start, child) != platform::kOk) {
        return -1;
    }
    // The service's stop ends it at once (ChildStop).
    int status = 0;
    if (platform::waitForChild(child, true, timeoutMs, status, 1000) != platform::ChildWait::Exited) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string pkcheckProgram()
{
    const std::string over = TrustedEnvProgram("DOVREL_PKCHECK", "pkcheck");
    return over.empty() ? "/usr/bin/pkcheck" : over;
}

} // namespace

std::vector<std::string> AdminGroupNames()
{
    std::vector<std::string> names;
    std::string current;
    // The added comma ends the last name, so it needs no step after the loop. "ops, wheel" gives
    // "ops" and "wheel"; the blank after the comma meets an empty name and adds nothing.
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
    // Also reached when the value holds separators only, so the list is never empty.
    if (names.empty()) {
        names = {"sudo", "wheel"};
    }
    return names;
}

bool UserInGroups(std::uint32_t uid, const std::vector<std::string> &groups)
{
    // Names are turned into ids first, and a group that does not exist here is dropped. When none
    // is left, the user is not looked up at all.
    std::vector<std::uint32_t> wanted;
    for (const std::string &name : groups) {
        std::uint32_t id = 0;
        if (LookUpGroup(name, id)) {
            wanted.push_back(id);
        }
    }
    std::string name;
    std::uint32_t primary = 0;
    if (wanted.empty() || !LookUpUser(uid, name, primary)) {
        return false;
    }
    for (const std::uint32_t id : UserGroupIds(name, primary)) {
        for (const std::uint32_t w : wanted) {
            if (w == id) {
                return true;
            }
        }
    }
    return false;
}

bool IsLoggedOnUser(std::uint32_t uid)
{
    return HasLoginSession(uid);
}

namespace {

// What the lookups found for a uid, and what they depended on.
struct RightsEntry {
    // Taken before the lookups start, so the time they need counts towards the entry's age.
    std::int64_t at = 0; // steady clock, ms
    std::vector<std::string> adminGroups;
    std::string loginStamp;
    bool admin = false;
    bool loggedOn = false;
};

struct RightsCache {
    std::mutex mutex;
    std::map<std::uint32_t, RightsEntry> entries;
};

RightsCache &rightsCache()
{
    static RightsCache cache;
    return cache;
}

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

CallerRights rightsWithoutLookups(const platform::PeerIdentity &peer)
{
    CallerRights rights;
    if (!peer.known) {
        return rights;
    }
    rights.known = true;
    rights.pid = peer.pid;
    rights.uid = peer.uid;
    rights.gid = peer.gid;
    // Compared with the effective uid, the one the service acts with.
    rights.full = peer.uid == 0 || peer.uid == std::uint32_t(::geteuid());
    return rights;
}

constexpr std::size_t kMaxCachedUsers = 256;

std::atomic<std::int64_t> g_lifetimeMs {kCallerRightsLifetimeMs};

} // namespace

bool QuickCallerRights(const platform::PeerIdentity &peer, CallerRights &rights)
{
    rights = rightsWithoutLookups(peer);
    // True means that the answer is final, not that something is granted: an unknown peer leaves
    // here with no rights.
    if (!rights.known || rights.full) {
        return true;
    }
    const std::vector<std::string> groups = AdminGroupNames();
    const std::string stamp = LoginStateStamp();
    RightsCache &cache = rightsCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    const auto found = cache.entries.find(peer.uid);
    // An entry is used only while it is younger than the lifetime and both inputs are unchanged.
    // With 5000 ms, an age of 4999 still counts and 5000 does not.
    if (found == cache.entries.end() || steadyMs() - found->second.at >= g_lifetimeMs.load() ||
        found->second.adminGroups != groups || found->second.loginStamp != stamp) {
        return false;
    }
    rights.admin = found->second.admin;
    rights.loggedOn = found->second.loggedOn;
    return true;
}

CallerRights ReadCallerRights(const platform::PeerIdentity &peer)
{
    CallerRights rights = rightsWithoutLookups(peer);
    if (!rights.known || rights.full) {
        return rights;
    }
    RightsEntry entry;
    // Time, group names and login stamp are read before the lookups. If the login state changes
    // while they run, the entry carries the older stamp and the next comparison rejects it, rather
    // than keeping an outdated result under a new stamp.
    entry.at = steadyMs();
    entry.adminGroups = AdminGroupNames();
    entry.loginStamp = LoginStateStamp();
    entry.admin = UserInGroups(peer.uid, entry.adminGroups);
    // An administrator counts as logged on without a session, which also spares the session
    // lookup.
    entry.loggedOn = entry.admin || IsLoggedOnUser(peer.uid);
    rights.admin = entry.admin;
    rights.loggedOn = entry.loggedOn;
    RightsCache &cache = rightsCache();
    // Locked only after the lookups, so a slow user database does not hold up other connections.
    // Two threads may look up the same uid at once; the later one's entry stays.
    std::lock_guard<std::mutex> guard(cache.mutex);
    // A full cache is emptied as a whole, which bounds its size at 256 users; the others are
    // simply looked up again.
    if (cache.entries.size() >= kMaxCachedUsers) {
        cache.entries.clear();
    }
    cache.entries[peer.uid] = std::move(entry);
    return rights;
}

void SetCallerRightsLifetime(std::int64_t ms)
{
    g_lifetimeMs.store(ms > 0 ? ms : kCallerRightsLifetimeMs);
}

CallerRights CurrentCallerRights(const platform::PeerIdentity &peer)
{
    CallerRights rights;
    return QuickCallerRights(peer, rights) ? rights : ReadCallerRights(peer);
}

void ForgetCallerRights()
{
    RightsCache &cache = rightsCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.entries.clear();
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
    // Only exit code 0 grants. A failed start, a signal or a timeout comes back as -1 and so
    // refuses, as does any other exit code.
    return runQuietly({program, "--action-id", kPolkitAction, "--process", process}, kPolkitTimeoutMs) == 0;
}

bool AuthorizeOp(const CallerRights &caller, const std::string &op, std::uint32_t &err, std::string &msg,
                 PolkitAnswer *polkitAnswer)
{
    // A peer that is not known goes straight to the refusal, without asking polkit.
    if (caller.known) {
        if (caller.full || caller.admin) {
            return true;
        }
        if (caller.loggedOn && IsReadOnlyOp(op)) {
            return true;
        }
        // Without a kept answer this empty one stands in, so polkit is asked on every such call.
        PolkitAnswer askedNow;
        PolkitAnswer &polkit = polkitAnswer ? *polkitAnswer : askedNow;
        const std::int64_t now = steadyMs();
        // `!polkit.allowed` asks whether there is an answer at all, not whether it was yes, so a
        // refusal is kept for the lifetime too.
        if (!polkit.allowed || now - polkit.at >= g_lifetimeMs.load()) {
            polkit.allowed = PolkitAllows(caller.pid, caller.uid);
            // The time from before the question: a pkcheck run of 2000 ms leaves 3000 of the
            // default 5000 ms.
            polkit.at = now;
        }
        if (*polkit.allowed) {
            return true;
        }
    }
    err = platform::kAccessDenied;
    msg = IsReadOnlyOp(op) ? "access denied: caller is not a user of this machine"
                           : "access denied: administrator rights required";
    return false;
}
