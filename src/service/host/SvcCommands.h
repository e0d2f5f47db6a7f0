#pragma once
// The service program's command line: one verb, then options.
#include "service/host/UserSessions.h"

#include <string>
#include <vector>

// Runs the program's command line; the process exit status.
int SvcMain(int argc, char **argv);

// The client path given with "--client" (the last one wins), "" when none.
std::string ClientPathArgument(const std::vector<std::string> &args);

// Runs the verb's work in an elevated copy of this program when this process
// is not elevated: -1 when it is elevated (the caller goes on), else the exit
// status to end with.
int RelaunchElevated(const std::vector<std::string> &params);

// The "ping" verb: one ping request to the running service.
int PingSelfTest();

// The "user-root" verb over a list of users.
int PrintUserRoots(const std::vector<UserSession> &users);

void PrintUsage();
