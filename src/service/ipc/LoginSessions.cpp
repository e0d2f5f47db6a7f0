/*
 * Answers whether a uid is logged on by reading folders and files under one run folder, and
 * condenses the state of two of those folders into a short text. HasLoginSession tries the user's
 * runtime folder first, which costs one lstat, and scans the session files only when that gives no
 * answer. Both answers are read afresh on every call, so nothing here needs a lock or an order of
 * calls.
 */
#include "service/ipc/LoginSessions.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "service/TrustedEnvironment.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxSessionFileBytes = 64u * 1024u;

// The value of `key` in a session file's "KEY=value" lines, "" without one.
std::string sessionValue(const std::string &text, const std::string &key)
{
    // The "=" is part of the match, so a longer key with the same beginning is not taken. For
    // "UID=1000\n" and key "UID", end is 8 and the prefix 4 long, which leaves the 4 characters
    // "1000".
    const std::string prefix = key + "=";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.compare(start, prefix.size(), prefix) == 0) {
            return text.substr(start + prefix.size(), end - start - prefix.size());
        }
        start = end + 1;
    }
    return std::string();
}

// The session file's text when logind (root) or this process wrote it.
bool readSessionFile(const std::string &path, std::string &text)
{
    // lstat does not follow a link, so a link fails the regular-file test whoever owns its target.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != 0 && st.st_uid != ::geteuid())) {
        return false;
    }
    return platform::readWholeFile(path, text, kMaxSessionFileBytes) == platform::kOk;
}

bool hasOpenSession(std::uint32_t uid)
{
    const std::string folder = platform::joinPath(RunStateDir(), "systemd/sessions");
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return false;
    }
    const std::string wanted = std::to_string(uid);
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.find(".ref") != std::string::npos) {
            continue;
        }
        std::string text;
        // A file that is gone or unreadable by now is passed over and the scan goes on. One
        // without a STATE line counts as open.
        if (readSessionFile(platform::joinPath(folder, name), text) && sessionValue(text, "UID") == wanted &&
            sessionValue(text, "STATE") != "closing") {
            return true;
        }
    }
    return false;
}

// A missing folder gives "-", so its creation changes the stamp too. The inode tells a folder that
// was replaced from the old one.
std::string changeStamp(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return "-";
    }
    return std::to_string(st.st_ino) + "." + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

} // namespace

std::string RunStateDir()
{
    const std::string over = TrustedEnvPath("DOVREL_RUN_DIR");
    return over.empty() ? "/run" : over;
}

bool HasLoginSession(std::uint32_t uid)
{
    struct stat st {};
    const std::string runtime = platform::joinPath(RunStateDir(), "user/" + std::to_string(uid));
    if (::lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid_t(uid)) {
        return true;
    }
    return hasOpenSession(uid);
}

std::string LoginStateStamp()
{
    const std::string run = RunStateDir();
    return changeStamp(platform::joinPath(run, "systemd/sessions")) + "/" +
           changeStamp(platform::joinPath(run, "user"));
}
