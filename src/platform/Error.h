#pragma once
// Windows-style error numbers. Results, replies and logs carry these numbers on
// every platform; errno values are mapped once, here.
#include <cstdint>
#include <string>

namespace platform {

using Error = std::uint32_t;

constexpr Error kOk = 0;
constexpr Error kFileNotFound = 2;
constexpr Error kPathNotFound = 3;
constexpr Error kAccessDenied = 5;
constexpr Error kInvalidData = 13;
constexpr Error kNotSupported = 50;
constexpr Error kInvalidParameter = 87;
constexpr Error kDiskFull = 112;
constexpr Error kBusy = 170;
constexpr Error kAlreadyExists = 183;
constexpr Error kMoreData = 234;
constexpr Error kNoMoreItems = 259;
constexpr Error kShutdownInProgress = 1115; // the service is stopping
constexpr Error kNoAssociation = 1155;
constexpr Error kNotFound = 1168;
constexpr Error kCancelled = 1223;
constexpr Error kTimeout = 1460;
constexpr Error kGeneralFailure = 31;

// Maps an errno value to its Windows error number (unknown values give 31).
Error fromErrno(int err);

// Maps the calling thread's current errno.
Error lastError();

// A short English text for an error number, for logs.
std::string errorText(Error err);

} // namespace platform
