#pragma once
// Reads Windows shell link (".lnk") files copied onto this machine: the
// target, the arguments, the working folder, the icon location, the
// description and the data flags. Read only; files are never written.
#include "platform/Error.h"

#include <cstdint>
#include <string>

namespace platform {

// Data flag of a link that asks to run its target as administrator.
constexpr std::uint32_t kLnkRunAsUser = 0x2000;

// Larger files are refused without being parsed.
constexpr std::uint64_t kMaxLnkFileBytes = 1024 * 1024;

struct LnkInfo {
    std::uint32_t dataFlags = 0;
    std::string localPath;       // from the link's location information
    std::string networkPath;     // UNC path of a network target
    std::string environmentPath; // target with environment variables ("%windir%\...")
    std::string relativePath;
    std::string arguments;       // one command-line text
    std::string workingDir;
    std::string iconLocation;
    int iconIndex = 0;
    std::string description;

    // The target as written in the link: the local path, else the path with
    // variables, else the network path, else the relative path; "" when none.
    std::string target() const;
};

// kOk when the file is a readable link; kFileNotFound, kAccessDenied, or
// kInvalidData for a file that is no link, is truncated or too large.
Error readLnkFile(const std::string &path, LnkInfo &out);

} // namespace platform
