#pragma once
// Who is logged on, as logind keeps it: its session files in
// /run/systemd/sessions and the users' runtime folders /run/user/UID, which
// only root (logind) can make. The login records (utmp) are never read: any
// user can add one of its own.
#include <cstdint>
#include <string>

// The folder under which logind's state lives: $DOVREL_RUN_DIR when set and
// trusted (TrustedEnvironment.h; tests), else /run.
std::string RunStateDir();

// True when `uid` has a logind session that is not closing (a session file
// with "UID=<uid>", owned by root or by this process's user, not a link) or
// a runtime folder <run>/user/UID owned by it.
bool HasLoginSession(std::uint32_t uid);

// A text that changes whenever a session file or a runtime folder comes or
// goes (the change times of the two folders).
std::string LoginStateStamp();
