#pragma once
// An update from the found release to the restarted new build: download with
// progress, the desktop program closed, the install through the service, in
// this process or in an elevated run of the install folder's updater, then
// the new build started and watched. Also the apply command, which installs
// a package already on disk.
#include "updater/check/UpdateCheck.h"
#include "updater/UpdaterOptions.h"

#include <string>
#include <vector>

namespace updater {

// <work>/staging/<version>/files.zip; the saved manifest lies beside it as
// "manifest.json" with its signature "manifest.json.sig".
std::string stagingPackagePath(const std::string &workDir, const std::string &version);

// The file an elevated run leaves its failure in (a caption line, then the
// text): it shows no dialog itself.
std::string elevatedErrorPath(const std::string &workDir);

// Runs the install folder's updater elevated with `args` and waits for it.
// Error: "提权被取消或失败".
bool runElevatedAndWait(const std::string &installDir, const std::vector<std::string> &args, int &exitCode,
                        std::string &error);

// Everything after the check of the download, update and ui commands (an
// update is available and, for ui, the user chose to install it).
int continueAfterCheck(UpdaterOptions &options, const ManifestCheck &check);

// The apply command: verifies the saved manifest again and installs the
// package.
int runApply(UpdaterOptions &options);

} // namespace updater
