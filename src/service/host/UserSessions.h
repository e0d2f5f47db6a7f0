#pragma once
// The users logged on to the machine and the desktop program's data folder
// of each, as the service (running as root) sees them. A user is named by
// the decimal text of the uid where Windows has a SID; the user's registry
// hive is the HKCU file the user's own programs use; the user's "volatile
// environment" is the environment of the user's login process.
#include "platform/process/Process.h"

#include <cstdint>
#include <string>
#include <vector>

struct UserSession {
    std::uint32_t sessionId = 0;
    std::string sid;          // the uid as decimal text
    std::string userName;     // the login name
    std::string localAppData; // the user's local application-data folder
    platform::Environment env; // the login's environment (where the user's hive is)
};

// One login as the system lists it.
struct RawSession {
    enum State { Active = 0, Connected = 1, Disconnected = 4, Other = 9 };
    std::uint32_t sessionId = 0;
    int state = Other;
    std::string userName;
    platform::Environment env; // the login's environment; empty when it cannot be read
};

// Logins from the login records (utmp: live user processes, active) and the
// per-user runtime folders (/run/user/UID without a login record: disconnected).
std::vector<RawSession> ListRawSessions();

// Keeps active, connected and disconnected logins whose user is known and
// whose local application-data folder can be told; lists each user once
// (first login wins); active ones first, each group in list order.
std::vector<UserSession> BuildUserSessions(const std::vector<RawSession> &raw);

std::vector<UserSession> EnumUserSessions();

// The user of a login as a uid text, "" when the name is unknown.
std::string GetSessionUserSid(const RawSession &session);

// The user's local application-data folder: $XDG_DATA_HOME when absolute,
// else $HOME/.local/share; "" without either.
std::string UserLocalAppData(const platform::Environment &env);

// The user's HKCU hive file: $DOVREL_REGISTRY_DIR/HKCU.json, else
// <$XDG_CONFIG_HOME or $HOME/.config>/dovrel/registry/HKCU.json.
std::string UserHiveFile(const platform::Environment &env);

// A REG_SZ / REG_EXPAND_SZ value of the user's hive, "" on any failure. The
// hive file must be a regular file owned by that user (or root). Expandable
// text has its %NAME% variables expanded from this process's environment.
std::string ReadUserRegString(const std::string &sid, const platform::Environment &env, const std::string &subkey,
                              const std::string &value);

// The user's data folder: the Root value under Software\Dovrel\UserPaths when
// it is an absolute path of an existing folder that is neither the default
// folder nor nested with it, else "Dovrel" in the local application-data
// folder; "" when neither can be told.
std::string ResolveUserDataRoot(const std::string &sid, const platform::Environment &env);
