#include "platform/fs/UserDirs.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <sstream>

namespace platform {

std::string configuredUserDir(const std::string &name)
{
    std::string text;
    if (readWholeFile(joinPath(configHome(), "user-dirs.dirs"), text, 64 * 1024) != kOk) {
        return std::string();
    }
    const std::string key = "XDG_" + name + "_DIR=";
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        const std::string homeVar = "$HOME";
        if (value.compare(0, homeVar.size(), homeVar) == 0) {
            value = homeDir() + value.substr(homeVar.size());
        }
        return isAbsolutePath(value) ? normalizePath(value) : std::string();
    }
    return std::string();
}

} // namespace platform
