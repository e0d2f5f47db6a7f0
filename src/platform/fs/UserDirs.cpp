#include "platform/fs/UserDirs.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

namespace platform {

namespace {

constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// The value after "=" as the shell would take it: a quoted text unescaped,
// anything else as it stands. False for a quote that does not close.
bool unquote(const std::string &raw, std::string &value)
{
    value.clear();
    if (raw.empty() || raw[0] != '"') {
        value = raw;
        return true;
    }
    for (std::size_t i = 1; i < raw.size(); ++i) {
        if (raw[i] == '"') {
            return true;
        }
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            ++i;
        }
        value += raw[i];
    }
    return false;
}

// A value with $HOME expanded, normalised; "" when it is not absolute, or
// when its last name ends in a blank ("$HOME/Music /"): every reader of a
// path trims its ends, so such a folder would be taken for another one.
std::string folderOf(const std::string &value, const std::string &home)
{
    std::string path = value;
    const std::string homeVar = "$HOME";
    if (value.compare(0, homeVar.size(), homeVar) == 0 && (value.size() == homeVar.size() || value[homeVar.size()] == '/')) {
        path = home + value.substr(homeVar.size());
    }
    if (!isAbsolutePath(path)) {
        return std::string();
    }
    const std::string folder = normalizePath(path);
    return normalizePath(folder) == folder ? folder : std::string();
}

} // namespace

std::string userDirFromText(const std::string &text, const std::string &name, const std::string &home)
{
    const std::string key = "XDG_" + name + "_DIR=";
    std::string found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end;
        std::size_t at = text.find_first_not_of(" \t", pos);
        if (at < end && text.compare(at, key.size(), key) == 0 && at + key.size() <= end) {
            std::string raw = text.substr(at + key.size(), end - at - key.size());
            while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' ' || raw.back() == '\t')) {
                raw.pop_back();
            }
            std::string value;
            const std::string folder = unquote(raw, value) && value.find('\0') == std::string::npos
                                           ? folderOf(value, home)
                                           : std::string();
            if (!folder.empty()) {
                found = folder; // a later usable entry replaces an earlier one
            }
        }
        pos = end + 1;
    }
    return found;
}

std::string configuredUserDir(const std::string &name)
{
    std::string text;
    if (readWholeFile(joinPath(configHome(), "user-dirs.dirs"), text, kMaxUserDirsBytes) != kOk) {
        return std::string();
    }
    return userDirFromText(text, name, homeDir());
}

} // namespace platform
