#pragma once
// The per-user data folder as the updater finds it: the same rule as the
// desktop program's. The registry value `Root` (REG_SZ) under HKCU
// "Software\Dovrel\UserPaths" names a custom folder; otherwise, or when that
// folder is not usable, "Dovrel" in the local application-data folder.
#include <string>

namespace update_engine {

// The resolved data folder, computed once per process (any thread).
std::string userDataRoot();
// Forgets the resolved folder, so that a test with a new home starts afresh.
void resetUserDataRootForTest();

// The same rule, computed afresh on every call.
std::string resolveUserDataRoot();

// "<local application data>/Dovrel" (the home folder, else "/", stands in
// when there is no application-data folder).
std::string defaultDataRoot();

// The value `Root`; false when it is absent, empty, unreadable or not REG_SZ.
bool readUserPathsRoot(std::string &out);

// Surrounding blanks, tabs, CR and LF removed, separators folded, no trailing
// separator ("/" stays "/"). All-blank gives "".
std::string normalizeDataPath(const std::string &path);

// True when `path` lies strictly inside `folder` (whole path components).
bool isInsideFolder(const std::string &folder, const std::string &path);

} // namespace update_engine
