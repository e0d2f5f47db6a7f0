/*
 * Judges paths and folder names by their text alone, without touching the disk.
 */
#include "shared/update/package/SafePath.h"

#include "shared/update/EngineText.h"

namespace update_engine {

bool isSafeRelativePath(const std::string &path, std::string &error)
{
    if (path.empty() || path.size() > 1024) {
        error = "路径为空或过长";
        return false;
    }
    // Emptiness was ruled out above, so an empty conversion result is taken to mean invalid bytes.
    if (utf8ToWide(path).empty()) {
        error = "路径不是有效的 UTF-8";
        return false;
    }
    if (path[0] == '\\' || path[0] == '/') {
        error = "不允许使用绝对路径";
        return false;
    }
    // Tested before the general colon rule so that "C:x" gets the drive message, while "ab:c"
    // falls through to the colon one.
    if (path.size() >= 2 && path[1] == ':') {
        error = "不允许带盘符";
        return false;
    }
    if (path.size() >= 2 && path.find("..") != std::string::npos) {
        error = "不允许用 .. 跳出目录";
        return false;
    }
    if (path.find(':') != std::string::npos) {
        error = "路径里不允许出现冒号";
        return false;
    }
    if (path.size() >= 2 && path.find("//") != std::string::npos) {
        error = "路径里不允许 UNC 或重复分隔符";
        return false;
    }
    return true;
}

bool isSafeFolderName(const std::string &name)
{
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could compare as negative and be refused
    // as control characters.
    for (const char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

} // namespace update_engine
