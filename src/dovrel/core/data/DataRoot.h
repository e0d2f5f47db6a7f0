#pragma once
// Where the user's data lives: the data root and its "data" sub-folder.
//
// The root is the registry value Root under HKCU\Software\Dovrel\UserPaths when
// it is a usable absolute folder that is neither the default root nor nested
// with it (however the paths lead: links resolved, platform/fs/PlaceNesting.h); otherwise "Dovrel" in the local application-data folder. The desktop
// program, the updater and the service agree on this one rule.
#include "platform/Error.h"

#include <QString>

#include <string>

// Registry location of the user's path choices.
extern const char *const kUserPathsKey;     // "Software\\Dovrel\\UserPaths"
extern const char *const kRootValue;        // "Root"
extern const char *const kPendingFromValue; // "PendingFrom"
// Name of the short-lived file a write test creates.
extern const char *const kWriteProbeName;   // ".dovrel_write_probe"

// REG_SZ values under kUserPathsKey. A missing value, a read error or an empty
// text gives false and an empty `out`.
bool readUserPathValue(const std::string &name, std::string &out);
bool writeUserPathValue(const std::string &name, const std::string &text);
// True when the value is gone afterwards (also when it never existed).
bool deleteUserPathValue(const std::string &name);

// $XDG_DATA_HOME/Dovrel (normalised).
std::string defaultDataRoot();
// The Root value normalised, or "" when it cannot be read.
std::string readCustomDataRoot();

// True when `folder` is (or can be made) a folder in which a file can be
// created: the folder is created with its parents, a probe file is written and
// removed. Thread-safe, no Qt.
bool folderIsWritable(const std::string &folder);
// The same test, with why it fails: kOk when a file can be created there,
// else the error of the step that failed (kDiskFull on a full disk).
platform::Error folderWriteProblem(const std::string &folder);

// The root in effect, resolved afresh on every call (no cache, any thread).
// A custom root that exists but is not a writable folder is not used.
std::string resolveDataRoot();

// The cached root (resolved on the first call, replaced by a successful move).
QString dataRoot();
// Replaces the cached root (and forgets the data sub-folder found in the
// old one); used by a successful move.
void setCachedDataRoot(const QString &root);

// <root>/data, created and seeded once from the program folder.
QString userDataDir();

// <root>/<name>, created; seeded once from <program folder>/<name>, after
// which the marker file <root>/<name>/<marker> records that it was done.
QString migratedUserSubdir(const QString &name, const QString &marker);

// Recursive copy that adds only files missing in the target. Failures are ignored.
void copyDirectoryMissing(const QString &source, const QString &target);

// Forgets the cached root and data folder, so that a test can start afresh.
void resetDataRootCacheForTest();
