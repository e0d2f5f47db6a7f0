/*
 * Turns the system's login records into one session per user and finds the registry file and data
 * folder belonging to each. EnumUserSessions passes the logins from ListRawSessions through
 * BuildUserSessions. The environment taken from the login travels with the session, and the folder
 * and hive lookups work from it instead of the service's own variables. ResolveUserDataRoot then
 * joins both lookups, preferring a folder named in the user's hive to the default one.
 */
#include "service/host/UserSessions.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "platform/fs/PlaceNesting.h"
#include "platform/registry/RegistryHive.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <utmpx.h>

namespace {

const char kUserPathsKey[] = "Software\\Dovrel\\UserPaths";
const char kRootValue[] = "Root";
constexpr std::size_t kMaxHiveBytes = 16u * 1024u * 1024u;
constexpr std::size_t kMaxEnvironBytes = 1024u * 1024u;
constexpr std::size_t kMaxExpandedChars = 1024;

// An unset variable and an empty one look the same to the callers.
std::string envValue(const platform::Environment &env, const char *name)
{
    const auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

// The environment of a process ("" entries when it cannot be read).
platform::Environment processEnvironment(pid_t pid)
{
    platform::Environment env;
    std::string text;
    if (platform::readWholeFile("/proc/" + std::to_string(pid) + "/environ", text, kMaxEnvironBytes) !=
        platform::kOk) {
        return env;
    }
    // The kernel gives the entries separated by null bytes, the last one possibly without. The
    // first "=" divides an entry, so "A=b=c" is A with "b=c"; an entry without a name is dropped.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string entry = text.substr(start, end - start);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0) {
            env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        start = end + 1;
    }
    return env;
}

bool uidOf(const std::string &userName, uid_t &uid)
{
    if (userName.empty()) {
        return false;
    }
    passwd pw {};
    passwd *found = nullptr;
    char buffer[4096];
    // An unknown name is reported as success with a null result, so both have to be tested. An
    // entry that does not fit the buffer counts as unknown too.
    if (getpwnam_r(userName.c_str(), &pw, buffer, sizeof buffer, &found) != 0 || !found) {
        return false;
    }
    uid = found->pw_uid;
    return true;
}

bool uidFromSid(const std::string &sid, uid_t &uid)
{
    // Ten digits at most keep the conversion below from overflowing.
    if (sid.empty() || sid.size() > 10 || sid.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long long value = std::strtoull(sid.c_str(), nullptr, 10);
    // The highest uid accepted is 4294967294; the next number is uid_t(-1), which system calls use
    // for "no user".
    if (value > 0xfffffffeULL) {
        return false;
    }
    uid = uid_t(value);
    return true;
}

// %NAME% expanded from this process's environment; `text` unchanged when a
// name is unknown or the result is too long.
std::string expandWithOwnEnvironment(const std::string &text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('%', pos);
        const std::size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        // With HOME=/root, "%HOME%/x" becomes "/root/x". A name that is not set, or the empty one
        // in "%%", keeps its percent signs while the other names are still expanded. Inserted
        // values are not searched for further names.
        const std::string name = text.substr(open + 1, close - open - 1);
        const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
        out += text.substr(pos, open - pos);
        out += value ? std::string(value) : text.substr(open, close - open + 1);
        pos = close + 1;
    }
    // The limit counts a terminating null, so a result of 1023 characters passes and one of 1024
    // gives back the unexpanded text.
    return out.size() + 1 > kMaxExpandedChars ? text : out;
}

void addRuntimeFolderUsers(std::vector<RawSession> &sessions, std::set<std::string> &seen)
{
    DIR *dir = ::opendir("/run/user");
    if (!dir) {
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        uid_t uid = 0;
        // This also passes over "." and ".." and other names that are not a plain uid.
        if (!uidFromSid(entry->d_name, uid)) {
            continue;
        }
        passwd pw {};
        passwd *found = nullptr;
        char buffer[4096];
        // Users already found through a login record are skipped, so that they are not listed a
        // second time as disconnected.
        if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) != 0 || !found || seen.count(found->pw_name)) {
            continue;
        }
        RawSession session;
        session.state = RawSession::Disconnected;
        session.userName = found->pw_name;
        // HOME from the password database is the only variable known here, so for such a user the
        // default places below the home folder apply. The session id stays 0.
        session.env["HOME"] = found->pw_dir;
        sessions.push_back(session);
    }
    ::closedir(dir);
}

} // namespace

std::vector<RawSession> ListRawSessions()
{
    std::vector<RawSession> sessions;
    std::set<std::string> seen;
    setutxent();
    while (const utmpx *entry = getutxent()) {
        // A login record can outlive its process, so the process is checked as well.
        if (entry->ut_type != USER_PROCESS || entry->ut_pid <= 0 || !platform::processExists(entry->ut_pid)) {
            continue;
        }
        RawSession session;
        // Without a positive session number the process id serves as the id.
        session.sessionId = std::uint32_t(entry->ut_session > 0 ? entry->ut_session : entry->ut_pid);
        session.state = RawSession::Active;
        // The name field has no terminating null when the name fills it, hence the bounded length.
        session.userName = std::string(entry->ut_user, strnlen(entry->ut_user, sizeof entry->ut_user));
        session.env = processEnvironment(entry->ut_pid);
        seen.insert(session.userName);
        sessions.push_back(session);
    }
    endutxent();
    // Has to follow the walk over the login records, because it relies on the names gathered in
    // `seen`.
    addRuntimeFolderUsers(sessions, seen);
    return sessions;
}

std::string GetSessionUserSid(const RawSession &session)
{
    uid_t uid = 0;
    return uidOf(session.userName, uid) ? std::to_string(uid) : std::string();
}

std::string UserLocalAppData(const platform::Environment &env)
{
    const std::string data = envValue(env, "XDG_DATA_HOME");
    if (platform::isAbsolutePath(data)) {
        return platform::normalizePath(data);
    }
    const std::string home = envValue(env, "HOME");
    if (platform::isAbsolutePath(home)) {
        return platform::normalizePath(platform::joinPath(home, ".local/share"));
    }
    return std::string();
}

// With only HOME=/home/u set, the result is /home/u/.config/dovrel/registry/HKCU.json. Relative
// paths are ignored as if they were not set, since they would otherwise depend on the service's
// working folder.
std::string UserHiveFile(const platform::Environment &env)
{
    const std::string override = envValue(env, "DOVREL_REGISTRY_DIR");
    if (platform::isAbsolutePath(override)) {
        return platform::joinPath(platform::normalizePath(override), "HKCU.json");
    }
    std::string config = envValue(env, "XDG_CONFIG_HOME");
    if (!platform::isAbsolutePath(config)) {
        const std::string home = envValue(env, "HOME");
        if (!platform::isAbsolutePath(home)) {
            return std::string();
        }
        config = platform::joinPath(home, ".config");
    }
    return platform::joinPath(platform::normalizePath(config), "dovrel/registry/HKCU.json");
}

// Collects active logins apart from the others and joins the two lists at the end, which keeps the
// list order within each group.
std::vector<UserSession> BuildUserSessions(const std::vector<RawSession> &raw)
{
    std::vector<UserSession> active;
    std::vector<UserSession> others;
    std::set<std::string> listed;
    for (const RawSession &session : raw) {
        if (session.state != RawSession::Active && session.state != RawSession::Connected &&
            session.state != RawSession::Disconnected) {
            continue;
        }
        const std::string sid = GetSessionUserSid(session);
        if (sid.empty() || listed.count(sid)) {
            continue;
        }
        const std::string localAppData = UserLocalAppData(session.env);
        if (localAppData.empty()) {
            continue; // the user's environment is not known
        }
        // The user is marked only once the folder is known, so a login whose environment could not
        // be read does not hide a later, usable login of the same user.
        listed.insert(sid);
        UserSession entry;
        entry.sessionId = session.sessionId;
        entry.sid = sid;
        entry.userName = session.userName;
        entry.localAppData = localAppData;
        entry.env = session.env;
        (session.state == RawSession::Active ? active : others).push_back(entry);
    }
    active.insert(active.end(), others.begin(), others.end());
    return active;
}

std::vector<UserSession> EnumUserSessions()
{
    return BuildUserSessions(ListRawSessions());
}

std::string ReadUserRegString(const std::string &sid, const platform::Environment &env, const std::string &subkey,
                              const std::string &value)
{
    uid_t uid = 0;
    const std::string file = UserHiveFile(env);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the hive file fails the
    // regular-file test. The owner must be the user or root, because the service reads with root's
    // rights a path that comes from the user's environment.
    if (!uidFromSid(sid, uid) || file.empty() || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != uid && st.st_uid != 0)) {
        return std::string();
    }
    std::string text;
    platform::RegistryHive hive;
    std::vector<std::string> path;
    if (platform::readWholeFile(file, text, kMaxHiveBytes) != platform::kOk || !hive.parse(text) ||
        platform::splitRegKeyPath(subkey, path) != platform::kOk) {
        return std::string();
    }
    const platform::RegKeyNode *node = hive.find(path);
    if (!node) {
        return std::string();
    }
    // Values are stored under their folded name, so the name asked for must be folded in the same
    // way.
    const auto found = node->values.find(platform::foldRegName(value));
    if (found == node->values.end()) {
        return std::string();
    }
    const platform::RegValue &v = found->second.value;
    if (v.type != platform::RegType::Sz && v.type != platform::RegType::ExpandSz) {
        return std::string();
    }
    // Keeps the text up to the first null character, or the whole text when there is none.
    std::string result = v.text.substr(0, v.text.find('\0'));
    if (v.type == platform::RegType::ExpandSz && result.find('%') != std::string::npos) {
        result = expandWithOwnEnvironment(result);
    }
    return result;
}

// With the default /home/u/.local/share/Dovrel, an existing /data/d is taken, while a folder
// inside the default one, or one containing it, is refused and the default returned. When no
// default can be told, the nesting test is left out and an existing absolute folder is enough.
std::string ResolveUserDataRoot(const std::string &sid, const platform::Environment &env)
{
    if (sid.empty()) {
        return std::string();
    }
    const std::string localAppData = UserLocalAppData(env);
    const std::string def = localAppData.empty() ? std::string() : platform::joinPath(localAppData, "Dovrel");
    const std::string root = platform::normalizePath(ReadUserRegString(sid, env, kUserPathsKey, kRootValue));
    if (platform::isAbsolutePath(root) && platform::isDirectory(root) &&
        (def.empty() || platform::placeNesting(root, def) == platform::Nesting::Apart)) {
        return root;
    }
    return def;
}
