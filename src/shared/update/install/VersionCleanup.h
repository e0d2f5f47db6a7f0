#pragma once
// Clean-up of the work folder after an install: the backup and staging folders
// of other versions, and update logs older than 7 days. Nothing here fails its
// caller; what cannot be removed stays.
#include <ctime>
#include <string>

namespace update_engine {

// True for a folder name made of decimal digits and dots only, with at least
// one digit and one to three dots ("1.2", "1.2.0.3"; not "1" nor "1.2.3.4.5").
bool isVersionFolderName(const std::string &name);

// Removes every version-named folder of <work>/backup other than keepBackup and
// of <work>/staging other than keepStaging (names compared without regard to
// letter case; an empty kept version leaves that folder alone), then runs
// cleanOldLogs on <work>/logs.
void cleanOldVersionDirs(const std::string &workDir, const std::string &keepBackup, const std::string &keepStaging);

// Removes a folder and everything in it. Links are removed, never followed.
void deleteDirectoryTree(const std::string &folder);

// Deletes the files of `folder` (not its sub-folders) last written more than
// 7 days (604800 seconds) before `now`.
void cleanOldLogs(const std::string &folder);
void cleanOldLogs(const std::string &folder, std::time_t now);

} // namespace update_engine
