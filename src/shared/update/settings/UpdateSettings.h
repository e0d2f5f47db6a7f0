#pragma once
// The updater's settings (section `update` of "dvconfig.dat" in the data
// folder, shared with the desktop program), the installed version of an
// install folder, and the writability test of a folder.
#include "shared/update/Version.h"

#include <string>

namespace update_engine {

// <data folder>/dvconfig.dat
std::string settingsFilePath();

// The text under `key` in section `update`, or `fallback`; at most 511
// UTF-16 code units. Keys: "channel" (default "stable"), "cid",
// "skipped-version".
std::string readUpdateSetting(const std::string &settingsFile, const std::string &key,
                              const std::string &fallback);
std::string readUpdateSetting(const std::string &key, const std::string &fallback = std::string());

// Stores `version` as "skipped-version" (creating the data folder first);
// every other line of the file stays as it was.
bool writeUpdateSetting(const std::string &settingsFile, const std::string &version);
bool writeUpdateSetting(const std::string &version);

struct InstalledVersion {
    Version version;
    std::string source = "unknown"; // "marker", "file" or "unknown"
};

// The ".dvversion" marker of the install folder, else the desktop program's
// file version, else 0.0.0.0 "unknown" (false).
bool detectInstalledVersion(const std::string &installDir, InstalledVersion &out);

// Whether a file can be created in the folder; no file stays behind.
bool probeWritable(const std::string &folder);

} // namespace update_engine
