#pragma once
// Path helpers of the service's cleaning operations. Native POSIX paths:
// "/" separators, case-sensitive, containment by whole components.
#include <string>

// Drops a leading "\\?\", makes the path absolute (relative to the current
// folder) and normalises it lexically: repeated separators folded, "." and
// ".." resolved, trailing separators removed ("/" stays "/").
std::string NormalizeFullPath(const std::string &path);

// The form every file-system call on a rule path goes through. Native paths
// have no length prefix, so this is the path itself.
std::string ToLongPath(const std::string &path);

// True when `path` equals `root` or lies below it (whole components,
// case-sensitive). False when either is empty.
bool IsPathUnder(const std::string &path, const std::string &root);

// Reads a whole file of 1 to 1048576 bytes; false for a missing, empty or
// larger file or a failed read.
bool ReadSmallFile(const std::string &path, std::string &out);

// The emulated Windows folder: $SystemRoot when it is an absolute path, else
// "<machine state folder>/Windows".
std::string GetSvcWindowsDir();
