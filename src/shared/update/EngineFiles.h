#pragma once
// File helpers of the update engine. Native paths use "/"; package paths may
// come with "\" or "/" and are joined below a folder with joinPath.
// Failures come back as false plus a UTF-8 error text; nothing throws.
#include <string>

namespace update_engine {

// `base` + "/" + `rel`, with no second separator when `base` already ends in
// one; "\" in `rel` (a package path) becomes "/". An empty side gives the other.
std::string joinPath(const std::string &base, const std::string &rel);

// The text before the last "/", or "" when there is none ("/a" gives "").
std::string parentPath(const std::string &path);

// Reads a whole regular file (a named pipe or folder in its place is refused
// without waiting). Errors: "打开文件失败：<path>", "读取文件大小失败" (also for
// files of 4 GiB or more), "读取文件失败".
bool readFileBytes(const std::string &path, std::string &out, std::string &error);

// Creates or replaces a file with `data` through the one writer
// (platform::writeFileAtomic: a unique temporary file, flushed, renamed over
// the path; a link or pipe at the path is replaced, never written through).
// The old or the new content is there whatever happens. Error:
// "创建文件失败：<path> err=<n>".
bool writeFileBytes(const std::string &path, const std::string &data, std::string &error);

// Creates a folder with its parents; true when it is a folder afterwards
// (an existing file of that name gives false).
bool createDirectories(const std::string &path);

// The user's local application-data folder, created when missing; "" when
// there is none.
std::string localAppDataFolder();

} // namespace update_engine
