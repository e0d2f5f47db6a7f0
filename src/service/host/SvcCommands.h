#pragma once
// The service program's command line: one verb, then options.
#include "service/host/UserSessions.h"

#include <string>
#include <vector>

// Runs the program's command line; the process exit status. Run as root,
// every verb keeps to the service's places and own files (the environment's
// paths are judged by TrustedEnvironment.h, the stores by OwnStoreFiles.h);
// the verbs that report (VerbOnlyReads) create, rename and change no file.
int SvcMain(int argc, char **argv);

// A damaged store set aside, or a file a store left alone, is said in the
// service log: once per file and reason each minute, with the count of the
// others (WriteBoundedLine).
void UseServiceStoreNotices();

// The verbs that only read: status and stop (which reads the service's
// state and signals its process).
bool VerbOnlyReads(const std::string &verb);

// The client path given with "--client" (the last one wins), "" when none.
std::string ClientPathArgument(const std::vector<std::string> &args);

// The words the install verb hands to its elevated copy of this program:
// "install", then "--client" and the client path when there is one, which
// the copy reads back with ClientPathArgument.
std::vector<std::string> InstallRelaunchParams(const std::string &client);

// Runs the verb's work in an elevated copy of this program when this process
// is not elevated: -1 when it is elevated (the caller goes on), else the exit
// status to end with.
int RelaunchElevated(const std::vector<std::string> &params);

// The "ping" verb: one ping request to the running service.
int PingSelfTest();

// The "user-root" verb over a list of users.
int PrintUserRoots(const std::vector<UserSession> &users);

void PrintUsage();
