#pragma once
// The update client of the application shell as the settings centre uses
// it: where the updater program is, how a quiet check is asked for, its
// result and history files, and the version history kept in the settings.
// A stand-in until the application shell's own client is built; the calls
// and their results are the ones that client will have. GUI thread.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The running build's version ("1.0.0").
QString buildVersion();

// The updater program in the program folder, native separators; whether it
// exists is the caller's test.
QString updaterProgramPath();

// "--check", "--quiet", "--auto", "--json", the result file, "--install-dir"
// and the program folder.
QStringList updateCheckArguments(const QString &resultFile);

// The data folder's "last-check.json".
QString lastCheckJsonPath();

struct UpdateCheckResult {
    bool ok = false;
    bool available = false;
    QString version;
    QString installed;
    QString reason;
    QString notes;
};

// Resets the record and fills it from lastCheckJsonPath(); false when the
// file cannot be read, does not parse or is not an object.
bool readLastCheckResult(UpdateCheckResult &result);

// When both are given and the version is the running build's: fills in the
// notes of its "update/history" entry, or puts a new entry in front (at
// most 50 kept).
void recordVersionHistory(const QString &version, const QString &notes);

// "update/last-check" = now, in seconds since the Unix epoch.
void recordUpdateCheckTime();

// Starts a temporary copy of the updater for the interactive update; a
// missing updater is reported in a warning box. False when nothing started.
bool launchUpdaterUi(QWidget *parent);

struct UpdateHistoryEntry {
    QString version;
    QString date;
    QString notes;
};

// The data folder's "history.json", refreshed through the updater (up to
// 15 s, blocking) when it is missing or lacks the running version. False
// when no list was read.
bool loadUpdateHistory(QList<UpdateHistoryEntry> &out);

// The entries recorded in "update/history".
QList<UpdateHistoryEntry> readUpdateHistory();

// Tests point the program folder elsewhere; "" restores the real one.
void setUpdaterFolderForTest(const QString &folder);
