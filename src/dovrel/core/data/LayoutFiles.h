#pragma once
// Names of the per-user layout files: one desk layout and one set of box
// positions per combination of monitors, named by a key built from the
// monitors' DPI, rectangles and device ids. Also the archiving of a data file
// that failed to parse.
#include "dovrel/core/screens/ScreenInfo.h"

#include <QString>

#include <string>
#include <vector>

// "(dpi)(left_top_width_height)(deviceId)" of one monitor; the DPI truncated.
QString screenLayoutKeyPart(const ScreenInfo &screen);

// "(md5)(count)": the MD5 of "dovrel" followed by each taking part monitor's
// key part and "#". Monitors with a device id take part; when none has one, all do.
QString screenLayoutKey(const std::vector<ScreenInfo> &screens);

// The layout key followed by "(number)".
QString screenSlotKey(const std::vector<ScreenInfo> &screens, int number);

// Files in the user data folder ("userv1-...").
std::string deskLayoutFilePath(const QString &key);
std::string boxPosFilePath(const QString &key);
std::string boxPublicFilePath();
// What every window wants of its place, kept across runs and screen layouts.
std::string windowPlacesFilePath();

// The same names inside a given folder.
std::string deskLayoutFilePathIn(const QString &dataDir, const QString &key);
std::string boxPosFilePathIn(const QString &dataDir, const QString &key);
std::string boxPublicFilePathIn(const QString &dataDir);
std::string windowPlacesFilePathIn(const QString &dataDir);

// Sets a non-empty file aside as path + ".corrupt", or path + ".N.corrupt"
// when that name is taken (an earlier archive is never replaced), reports it
// as a Qt warning and tells the user once where it went (tellUser). False
// when there was nothing to set aside or it could not be done. `movedTo`
// (optional) receives the archive's name. `userText` (optional) is told
// instead of the usual text, with %1 for the archive's name. A symbolic link
// (to a regular file) is set aside as a link and the user is told that it is
// a link, which the program does not follow, whatever `userText` says. Any thread.
bool archiveCorruptDataFile(const std::string &path, std::string *movedTo = nullptr,
                            const QString &userText = QString());

// Tells the user once (tellUser) that the data file `path` was set aside as
// `archive` and the program goes on with its defaults. Any thread.
void tellDataFileSetAside(const std::string &path, const std::string &archive);

// From now on the user is told, as above, of every registry hive file the
// process sets aside as unreadable (the user's own "HKCU.json" among them).
void tellUserOfSetAsideHives();
