#pragma once
// The self copy: an interactive run, an update or an apply started from the
// install folder goes on from a copy of the updater in a private folder, so
// the install can replace the updater's own file. Nothing in a folder another
// user can write is trusted by its name.
#include "updater/UpdaterOptions.h"

#include <string>
#include <vector>

namespace updater {

// One argument as it would stand in a command line that the Windows argument
// rules split back into the same argument (for log lines; programs are
// started with argument lists).
std::string quoteArgument(const std::string &argument);

// <base>/DovrelUpdate: the parent of the per-process copy folders. The base
// is the user's runtime folder ($XDG_RUNTIME_DIR, when it is the user's own);
// without one, /run/dovrel for the administrator (root's own, writable by root
// alone) and the private runtime folder otherwise.
std::string tempCopyRoot();

// The copy's arguments: `arguments` (this run's, after the program name),
// then --from-temp and the resolved install and work folders, which read back
// as this run's options with those set (continuedArguments).
std::vector<std::string> tempCopyArguments(const UpdaterOptions &options, const std::vector<std::string> &arguments);

// Runs the copy when this run should: true when the copy took the run over,
// `exitCode` then being the code to end with (0 at once for "ui", the copy's
// own code for "update" and "apply"). `arguments` are this run's arguments
// after the program name; the copy gets them plus --from-temp and the
// resolved folders. The copy lies in <base>/DovrelUpdate/<pid>, a folder
// made for it (mode 0700), used only while "DovrelUpdate" is a real folder of
// this user that nobody else may write; otherwise that is logged as refused
// and a fresh private <base>/DovrelUpdate-XXXXXX holds the copy. The copy is
// written with O_EXCL and started from a descriptor of what was written.
// Folders of ended runs go at the next copy, walked by descriptor, links never
// followed, only this user's entries removed.
bool relaunchFromTempCopy(const UpdaterOptions &options, const std::vector<std::string> &arguments,
                          int &exitCode);

// In a copy (--from-temp) started from such a folder: removes the copy and
// its folder. Called when the run ends.
void removeOwnTempCopy(const UpdaterOptions &options);

} // namespace updater
