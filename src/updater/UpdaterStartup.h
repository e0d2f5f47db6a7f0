#pragma once
// The start-up every dvupdate run shares once its command line is read: the
// install and work folders, the channel, the channel number, the manifest
// address, and the day's update log.
#include "updater/UpdaterOptions.h"

namespace updater {

// Fills what the command line left empty and opens the update log in the
// work folder. A work folder that cannot be created or written is replaced by
// "Update" in the install folder when that one can; otherwise it stays.
void resolveStartupOptions(UpdaterOptions &options);

// "Update" in the data folder, else "Update" in the install folder (see above).
std::string chooseWorkDir(const std::string &requested, const std::string &installDir);

} // namespace updater
