#pragma once
// Who a caller of the service is and what that lets it do. The program path
// (ClientCheck) says which programs may talk to the service at all; the
// caller's user, as the kernel reports it for the connection, says what they
// may ask for:
//  - root, and the user the service itself runs as (a service started by
//    hand as a user gives that user nothing new), may run every operation;
//  - members of an administrators' group ("sudo" and "wheel", or the groups
//    the machine's AdminGroups value names) by the user database may run
//    every operation: the caller's uid, its passwd entry and the groups that
//    list it (UserDatabase.h). The gids a process runs with never count, as
//    a setgid program gives any user those;
//  - a logged-on user (a logind session or runtime folder, LoginSessions.h)
//    may run the read-only operations;
//  - anything else only when polkit grants the service's action to the
//    caller's process (pkcheck, where it is installed and answers).
#include "platform/pipe/PeerIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// REG_SZ under the service key (HKLM, 64-bit view): administrators' group
// names separated by commas, semicolons or blanks.
extern const char kAdminGroupsValue[];
// The polkit action that stands for the service's operations.
extern const char kPolkitAction[];

struct CallerRights {
    bool known = false;
    std::uint32_t pid = 0;
    std::uint32_t uid = 0xffffffffu;
    std::uint32_t gid = 0xffffffffu;
    bool full = false;     // root, or the service's own user
    bool admin = false;    // in an administrators' group
    bool loggedOn = false; // has a login on this machine

    // A caller the service knows: it holds one of the service's ordinary
    // connection slots (strangers share a small budget of their own).
    bool member() const { return full || admin || loggedOn; }
};

// The administrators' groups: the AdminGroups value when it names any, else
// sudo and wheel.
std::vector<std::string> AdminGroupNames();

// True when the user `uid` is in one of the named groups by the user
// database: its passwd entry's primary group or a group that lists it.
bool UserInGroups(std::uint32_t uid, const std::vector<std::string> &groups);

// True when `uid` has a login here (see HasLoginSession).
bool IsLoggedOnUser(std::uint32_t uid);

// The rights of the peer of a connection; nothing is granted to a peer the
// kernel did not report. Asks the user database and the login state (which
// may block while a directory service answers slowly) and keeps the answer
// for the uid.
CallerRights ReadCallerRights(const platform::PeerIdentity &peer);

// How long a uid's answer is used: also less when the AdminGroups value or
// the login state changed in between.
constexpr std::int64_t kCallerRightsLifetimeMs = 5000;
// Replaces that lifetime (tests); 0 or less restores it.
void SetCallerRightsLifetime(std::int64_t ms);

// The rights of the peer without asking anything that can block: true for a
// peer the kernel did not name, for root and the service's own user, and for
// a uid with a kept answer; false when ReadCallerRights must be asked.
bool QuickCallerRights(const platform::PeerIdentity &peer, CallerRights &rights);

// Forgets every kept answer (tests).
void ForgetCallerRights();

// The rights of the peer now: the kept answer while it lives, else a fresh
// lookup (which may block). An operation that changes the system is
// authorised with these when it runs, so a user dropped from an
// administrators' group loses its rights on every open connection within the
// answer's lifetime.
CallerRights CurrentCallerRights(const platform::PeerIdentity &peer);

// Operations that only read: ping, service.status, system.info,
// registry.get, clean.scan and clean.winsxs.analyze.
bool IsReadOnlyOp(const std::string &op);

// Asks polkit whether the process may run the service's action, without
// any prompt: `pkcheck --action-id ACTION --process PID,START,UID`. False
// when pkcheck is not installed, fails or takes longer than 3 s. The
// program is $DOVREL_PKCHECK when set, trusted and named pkcheck
// (TrustedEnvProgram; tests), else /usr/bin/pkcheck; it runs with an
// environment of the service's own.
bool PolkitAllows(std::uint32_t pid, std::uint32_t uid);

// polkit's answer for one connection's process, kept as long as the rights
// of a uid are (kCallerRightsLifetimeMs): one pkcheck run serves the requests
// that follow it closely, and a revoked grant counts within that time.
struct PolkitAnswer {
    std::optional<bool> allowed;
    std::int64_t at = 0; // steady clock, ms
};

// Whether the caller may run `op`; false with err 5 and a message for the
// refusal reply. With `polkitAnswer`, polkit is asked only when it holds no
// answer of the last kCallerRightsLifetimeMs, and the answer is kept there.
bool AuthorizeOp(const CallerRights &caller, const std::string &op, std::uint32_t &err, std::string &msg,
                 PolkitAnswer *polkitAnswer = nullptr);
