#pragma once
// Single-file actions of the update engine on native paths: placing, copying,
// removing and probing files in the install, staging and backup folders.
// Failures come back as false (and a Windows error number where the caller
// reports one); nothing throws.
#include "platform/Error.h"

#include <string>

namespace update_engine {

// ERROR_NOT_SAME_DEVICE: a move across filesystems.
constexpr platform::Error kNotSameDevice = 17;

// A package path with every "\\" turned into "/".
std::string withForwardSlashes(std::string path);

// True when the path names an existing regular file (a link is not followed).
bool isExistingFile(const std::string &path);

// True when the path names an existing folder (a link is not followed).
bool isExistingFolder(const std::string &path);

// Clears the read-only state of a file: gives its owner write permission.
void setNormalAttributes(const std::string &path);

// Moves `from` onto `to`, replacing a file there, and makes the move durable.
// A move across filesystems fails with kNotSameDevice.
bool moveFileReplace(const std::string &from, const std::string &to, platform::Error &err);

// Copies `from` over `to` with its permission bits, through a temporary file
// beside `to` that is flushed and then renamed onto it, so `to` is either the
// old or the whole new file (also when it is a running program).
bool copyFileOver(const std::string &from, const std::string &to, platform::Error &err);

// Deletes a file (not a folder).
bool removeFile(const std::string &path, platform::Error &err);

// Opens a file for writing, created or emptied, without following a link at
// `path`: mode 0755 when `executable`, else 0644, before the umask. -1 with
// "创建文件失败：<path> err=<n>" on failure. Nothing is flushed to disk (the
// caller flushes the whole filesystem once).
int createFileForWrite(const std::string &path, bool executable, std::string &error);

// Writes all of `data`; false on failure.
bool writeAllTo(int fd, const char *data, std::size_t length);

// Flushes the filesystem holding `path` to disk.
void syncFilesystemOf(const std::string &path);

} // namespace update_engine
