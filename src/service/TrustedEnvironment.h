#pragma once
// What the service takes from its environment. Paths named by the
// environment (the user database and logind folders, the polkit program and
// actions folder, the stores, the log and system folders the tests move)
// decide who is an administrator and what runs as root, so they count only
// where nobody but the service's own user could have placed what they name:
// the path and every folder above it are owned by root (or by the user the
// service runs as) and writable by no one else; a folder above that everyone
// may write (/tmp) counts only with its sticky bit, which keeps others from
// replacing what lies in it. A part of the path that does not exist yet
// counts when the deepest existing folder does: only its owner could make it.
// As root, a path that names where the service keeps files of its own (its
// stores, log, socket and lock files: ServicePlaceVariables) must moreover
// lie in one of the service's built-in folders (/var/lib/dovrel,
// /run/dovrel) or in a throwaway folder of root's: a folder owned by root
// directly inside a folder everyone may write that has the sticky bit (/tmp,
// /var/tmp). No other user can make such a folder, and the system's own
// folders (/etc, /root, ...) are none of these places. Every folder from
// that place down to the path is writable by no one else (the sticky bit
// counts only for the folder that holds the throwaway folder: in a sticky
// folder below it, others could make the store's lock file), and the path
// its links lead to must be such a place too.
// The install and start verbs start the service with an environment of their
// own: the fixed search path and only the trusted paths.
#include <string>
#include <vector>

// The search path of every program the service starts.
extern const char kServiceSearchPath[];

// True when `path` (absolute) passes the rule above.
bool PathTrustedForService(const std::string &path);

// True when `path` (absolute) may hold the service's own files: as root by
// the rule above, otherwise as PathTrustedForService.
bool PlaceTrustedForService(const std::string &path);

// The value of the environment variable `name` when it is set and names a
// trusted path; "" otherwise. An ignored value is said once a minute in the
// service log.
std::string TrustedEnvPath(const char *name);

// The same for a program the service runs as root in place of one of the
// system's: the value counts only when its file name is `fileName` too, so
// that no other program of the system (true, say) can stand in for it.
std::string TrustedEnvProgram(const char *name, const char *fileName);

// The environment variables that name paths the service or its libraries use.
const std::vector<std::string> &ServicePathVariables();
// Those of them that name where the service keeps files of its own.
const std::vector<std::string> &ServicePlaceVariables();

// Removes every variable of ServicePathVariables() whose path is not trusted
// and logs each one removed. Only before the process starts a thread.
void DropUntrustedServicePaths();

// Replaces the whole environment by the search path and the trusted
// variables of ServicePathVariables(), logging each one left out: what a
// program started from here (the service itself) inherits. Only before the
// process starts a thread.
void UseCleanServiceEnvironment();
