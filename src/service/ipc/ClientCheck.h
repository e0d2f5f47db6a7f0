#pragma once
// Whom the service serves: its recorded client program, the updater and the
// screen saver installed beside it, and elevated callers. The caller's
// identity comes from the kernel (the connection's PeerIdentity), never from
// anything the caller sends.
#include "platform/pipe/PipeConnection.h"

#include <cstdint>
#include <string>

// Where the recorded client path is kept (HKLM, 64-bit view, REG_SZ).
extern const char kServiceKey[];
extern const char kClientPathValue[];

// True when both paths are the same text. Paths are case-sensitive here and
// nothing is normalised.
bool SamePath(const std::string &a, const std::string &b);

// `folder` + "/" + the desktop program's file name ("/" not doubled); the
// file name alone for an empty folder.
std::string DefaultClientPath(const std::string &folder);

// The recorded client path, or the desktop program beside the service program.
std::string ReadClientPath();

// The text of a REG_SZ value under the service key, "" when it is missing or
// of another type. Values are read again only when the machine hive file has
// changed (every write replaces the file, so its device, inode, size and
// modification time tell): a flood of connections costs a stat each, not a
// read of the hive, and a changed value counts from the next call on.
std::string CachedServiceText(const char *valueName);

// Decides whether the connection's client is served. Reports the client's
// program path and process id (0 when unknown) either way, and logs refusals
// and elevated pass-throughs (once per interval for the same user and
// program, see RefusalLog.h).
bool CheckPipeClient(const platform::PipeConnection &pipe, std::string &imagePath, std::uint32_t &pid);

// What a program the service does not serve is told before the connection
// ends: error 5 (access denied) and "access denied: program not allowed to
// use the service".
std::string MakeRefusedClientReply();
