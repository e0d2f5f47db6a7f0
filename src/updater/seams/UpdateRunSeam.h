#pragma once
// Stand-ins for the parts of an update run that are not built yet: the self
// copy into the temporary folder, the dialogs of the interactive run, the
// steps after the check (download, hand-over, install, restart) and the
// apply of a local package. The real implementation replaces the one below
// through setUpdateRunSteps.
#include "updater/UpdateCheck.h"
#include "updater/UpdaterOptions.h"

#include <string>

namespace updater {

enum class PromptAnswer { UpdateNow, Later, SkipVersion };

class IUpdateRunSteps {
public:
    virtual ~IUpdateRunSteps() = default;
    // True when another process took the run over; `exitCode` is then the
    // code to end with.
    virtual bool relaunchFromTempCopy(const UpdaterOptions &options, int &exitCode) = 0;
    // The interactive run's boxes and prompt.
    virtual void showCheckFailed(const std::string &error) = 0;
    virtual void showNoUpdate(const std::string &installedVersion) = 0;
    virtual PromptAnswer promptForUpdate(const ManifestCheck &check) = 0;
    // Everything after the check of the download, update and ui commands.
    virtual int continueAfterCheck(UpdaterOptions &options, const ManifestCheck &check) = 0;
    // The apply command.
    virtual int runApply(UpdaterOptions &options) = 0;
};

// The steps in use: the logging stand-in unless one was set.
IUpdateRunSteps &updateRunSteps();
void setUpdateRunSteps(IUpdateRunSteps *steps);

} // namespace updater
