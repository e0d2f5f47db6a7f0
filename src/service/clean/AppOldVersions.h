#pragma once
// Removing the older version folders of a browser's application folder: the
// newest version and every version a running program was started from stay;
// nothing is removed while a browser updater runs.
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct AppVersionFolder {
    std::string name;     // the version text, e.g. "120.0.6099.130"
    std::string fullPath; // the application folder and the name
    std::int32_t parts[4] = {0, 0, 0, 0};
};

// The application folder of an app id: the rule file's "apps" entry, else the
// built-in table below $ProgramFiles / $ProgramFiles(x86); false for none.
bool ResolveBrowserAppDir(const std::string &appId, std::string &folder);

// The subfolders (not links or mounts) whose names are four dot-separated
// runs of decimal digits, in enumeration order.
std::vector<AppVersionFolder> ListVersionFolders(const std::string &appFolder);

// The executable paths of the running processes.
std::vector<std::string> ListProcessImages();

// True when a running program's executable lies inside the version folder
// (whole components; the folder's real path counts as well).
bool IsVersionInUse(const AppVersionFolder &version, const std::vector<std::string> &images);

// Deletes a folder tree below a version folder through the guarded delete;
// true only when all of it is gone. Links and mounts inside are left alone
// (so their folder stays); deleted files are added to the counters. Ends
// early (false) once the service stops (CleanStopRequested).
bool RemoveTree(const std::string &folder, const std::string &versionRoot, std::uint64_t &bytes,
                std::uint64_t &files);

// Limits the process snapshots to the processes the filter accepts (tests
// see only their own children); an empty filter restores all processes.
void SetCleanProcessFilter(std::function<bool(pid_t)> filter);

namespace svccmd {
// {app} -> {removed: [names], failed: [names], kept: name, freed_bytes}.
bool CleanAppOldVersions(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
} // namespace svccmd
