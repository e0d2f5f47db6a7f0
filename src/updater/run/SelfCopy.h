#pragma once
// The self copy: an interactive run, an update or an apply started from the
// install folder goes on from a copy of the updater in a private temporary
// folder, so the install can replace the updater's own file.
#include "updater/UpdaterOptions.h"

#include <string>
#include <vector>

namespace updater {

// One argument as it would stand in a command line that the Windows argument
// rules split back into the same argument (for log lines; programs are
// started with argument lists).
std::string quoteArgument(const std::string &argument);

// <temp>/DovrelUpdate: the parent of the per-process copy folders.
std::string tempCopyRoot();

// Runs the copy when this run should: true when the copy took the run over,
// `exitCode` then being the code to end with (0 at once for "ui", the copy's
// own code for "update" and "apply"). `arguments` are this run's arguments
// after the program name; the copy gets them plus --from-temp and the
// resolved folders. The copy lies in <temp>/DovrelUpdate/<pid>, a folder
// made for it (mode 0700, checked to be ours); folders of ended runs go
// at the next copy.
bool relaunchFromTempCopy(const UpdaterOptions &options, const std::vector<std::string> &arguments,
                          int &exitCode);

// In a copy (--from-temp) started from such a folder: removes the copy and
// its folder. Called when the run ends.
void removeOwnTempCopy(const UpdaterOptions &options);

} // namespace updater
