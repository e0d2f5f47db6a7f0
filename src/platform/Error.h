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
constexpr Error kTooManyOpenFiles = 4;
constexpr Error kAccessDenied = 5;
constexpr Error kInvalidHandle = 6;
constexpr Error kNotEnoughMemory = 8;
constexpr Error kInvalidData = 13;
constexpr Error kNotSameDevice = 17;
constexpr Error kWriteProtect = 19;
constexpr Error kNotReady = 21;
constexpr Error kSharingViolation = 32;
constexpr Error kLockViolation = 33;
constexpr Error kNotSupported = 50;
constexpr Error kInvalidParameter = 87;
constexpr Error kBrokenPipe = 109;
constexpr Error kDiskFull = 112;
constexpr Error kDirNotEmpty = 145;
constexpr Error kBusy = 170;
constexpr Error kAlreadyExists = 183;
constexpr Error kFilenameTooLong = 206;
constexpr Error kFileTooLarge = 223;
constexpr Error kMoreData = 234;
constexpr Error kNoMoreItems = 259;
constexpr Error kShutdownInProgress = 1115; // the service is stopping
constexpr Error kIoDevice = 1117;
constexpr Error kNoAssociation = 1155;
constexpr Error kNotFound = 1168;
constexpr Error kCancelled = 1223;
constexpr Error kPrivilegeNotHeld = 1314;
constexpr Error kTimeout = 1460;
constexpr Error kCantResolveFilename = 1921;
constexpr Error kGeneralFailure = 31;
// The program's own numbers (the bit the system leaves to applications):
// a copy or move whose destination lies inside its own source folder, and an
// entry that holds no data to copy (a named pipe, a socket, a device).
constexpr Error kDestinationInsideSource = 0x20000001;
constexpr Error kNotACopyableEntry = 0x20000002;

// Maps an errno value to its Windows error number, each to what it is: a
// read-only file system is write protection (19), not a want of rights (5);
// a running program's file is in use (32), a mounted or locked one busy
// (170); a full quota is a full disk (112). Unknown values give 31.
Error fromErrno(int err);

// Maps the calling thread's current errno.
Error lastError();

// A short English text for an error number, for English logs. Texts for
// users and for logs in the program's language: errorMessage (ErrorMessage.h).
std::string errorText(Error err);

} // namespace platform
