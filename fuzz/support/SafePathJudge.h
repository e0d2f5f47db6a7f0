#pragma once
// The package path rule (isSafeRelativePath, shared/update/package/SafePath.h)
// judged by what it is for: a path it takes stays below the folder it is
// joined to, on either system's reading of it (names split at "/" and at
// "\"), and a path it refuses has the fault its message names. Its answer
// is what an install acts on, so the targets whose readers hand it paths (a
// package's entries, a manifest's files and deletions) judge every answer.
#include "shared/update/package/SafePath.h"

#include <string>

namespace dvfuzz {

// Whether the path, joined to a folder, names something below it: not empty
// and within the rule's 1024 bytes, no separator first (an absolute or UNC
// path), no colon (a drive, or a stream of a file), and no name ".." among
// the names between its separators.
inline bool staysBelowFolder(const std::string &path)
{
    if (path.empty() || path.size() > 1024 || path[0] == '/' || path[0] == '\\' ||
        path.find(':') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of("/\\", start);
        if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// "" when isSafeRelativePath keeps its promise for `path`, else what it did.
inline std::string safePathFault(const std::string &path)
{
    std::string error;
    if (update_engine::isSafeRelativePath(path, error)) {
        return staysBelowFolder(path) ? std::string() : "the path rule takes \"" + path + "\"";
    }
    const bool leadingSeparator = !path.empty() && (path[0] == '/' || path[0] == '\\');
    const struct {
        const char *message;
        bool holds;
    } reasons[] = {
        {"路径为空或过长", path.empty() || path.size() > 1024},
        // Bytes that are no UTF-8 are read as replacement characters, not
        // refused: only an empty text converts to nothing.
        {"路径不是有效的 UTF-8", path.empty()},
        {"不允许使用绝对路径", leadingSeparator},
        {"不允许带盘符", path.size() >= 2 && path[1] == ':'},
        {"不允许用 .. 跳出目录", path.find("..") != std::string::npos},
        {"路径里不允许出现冒号", path.find(':') != std::string::npos},
        {"路径里不允许 UNC 或重复分隔符", path.find("//") != std::string::npos},
    };
    for (const auto &reason : reasons) {
        if (error == reason.message) {
            return reason.holds ? std::string()
                                : "the path rule refuses \"" + path + "\" as \"" + error + "\" without that fault";
        }
    }
    return "the path rule refuses \"" + path + "\" with a message of no fault it names: " + error;
}

} // namespace dvfuzz
