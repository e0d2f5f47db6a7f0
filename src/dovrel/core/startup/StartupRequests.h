#pragma once
// What the desktop program's command line and the updater's result file ask
// of a start. Arguments are compared exactly (case-sensitive); the program's
// own path is not among them.
#include "dovrel/core/startup/GpuProbeMode.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

struct StartupRequests {
    bool openSettings = false;
    int settingsPage = 0; // 0..9
    bool updateSucceeded = false;
    bool resetLayout = false;
    bool openClean = false;
};

// The settings page named by the text after "--open-settings=": "glimra" is
// page 1; text that begins with a digit is read as a whole decimal number (0
// when it is not one) and clamped to 0..9; anything else keeps `current`.
int settingsPageFromText(const QString &text, int current);

// Walks the arguments once, in order, and sets the requests they name.
void collectStartupRequests(const QStringList &args, StartupRequests &requests);

// The process id of the last "--wait-for-pid=" argument that names one; 0 when none.
qint64 waitForPidArgument(const QStringList &args);

// The first developer run mode named by the arguments; `attach` is true when
// any argument is "--attach". False when no run mode is named.
bool findGpuProbeMode(const QStringList &args, GpuProbeMode &mode, bool &attach);

// The updater's result file "update_result.txt" in the data folder: a
// regular file of this user's is read whole and removed, whatever it holds
// (the trimmed text "success" is a success); a link, another user's file or
// anything but a regular file is left alone. What stays and what goes is
// logged.
enum class UpdateResultFile {
    Missing,     // no file
    Unreadable,  // exists but cannot be opened, or is no regular file of this user's: left in place
    Success,     // read, deleted, the trimmed text was exactly "success"
    Other,       // read and deleted: any other text (another letter case, nothing, too long), no success
};
UpdateResultFile consumeUpdateResultFile(const QString &dataRoot);
