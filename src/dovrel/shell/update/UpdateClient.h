#pragma once
// The desktop program's side of self-update: it starts the updater program
// for the quiet check, the interactive update and the version history, and
// reads the files the updater leaves in the data folder. It keeps its state
// in the group "update" of the settings store. GUI thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class GuardedRun;
class QSettings;
class QWidget;
class DVTrayIcon;

struct UpdateCheckResult {
    bool ok = false;
    bool available = false;
    QString version;
    QString installed;
    QString reason;
    QString notes;
};

struct UpdateHistoryEntry {
    QString version;
    QString date;
    QString notes;
};
using UpdateHistoryList = QList<UpdateHistoryEntry>;

// The settings store the shell's update and feedback keys live in.
QSettings &shellSettingsStore();

// The program's own version, compared as exact text.
QString buildVersion();

QString updaterProgramPath();
QString prepareUpdaterCopy();
void recordUpdateCheckTime();
bool launchUpdaterUi(QWidget *parent);
QStringList updateCheckArguments(const QString &resultFile);
QString lastCheckJsonPath();
bool readLastCheckResult(UpdateCheckResult &out);
// Whether a check run ended as a check: 0 nothing new, 10 an offer; any other
// code is a failed run, whatever result file it left behind.
bool updateCheckRan(int exitCode);
QString makeHistoryEntry(const QString &version, const QString &date, const QString &notes);
void recordStartVersion();
void recordVersionHistory(const QString &version, const QString &notes);
UpdateHistoryList readUpdateHistory();
bool parseHistoryJson(const QString &path, UpdateHistoryList &out);
bool historyHasRunningVersion(const UpdateHistoryList &list);
QString historyJsonPath();
void setupHistoryProcess(GuardedRun &process, const QString &resultFile);
void refreshUpdateHistoryCache();
bool loadUpdateHistory(UpdateHistoryList &out);

// What the automatic check needs of the hub window: the flag of the running
// check and the tray icon for the notice. The check's process is a child of
// this object, so no signal of it outlives the checker.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(QObject *parent = nullptr) : QObject(parent) {}
    ~UpdateChecker() override;

    bool updateCheckRunning = false;
    QPointer<DVTrayIcon> tray;
};

// Starts the quiet check when automatic checking is on, the updater exists,
// no check runs and the last one is at least 12 hours old.
void runUpdateAutoCheck(UpdateChecker &hub);
// Stores what the finished check left and shows the new-version notice.
void readUpdateCheckResult(UpdateChecker &hub, GuardedRun *process, int exitCode);

namespace update_detail {
// The store the client keeps its keys in (default: the program's settings
// store); null restores the default.
void setSettingsForTest(QSettings *settings);
// The folder the updater is looked for in (default: the program folder);
// empty restores the default.
void setProgramFolderForTest(const QString &folder);
// Limits of the synchronous history run (default 15000 and 2000 ms).
void setHistoryWaitForTest(int finishMs, int killMs);
// Seconds since 1970 (default: the wall clock); null restores it.
void setClockForTest(std::function<qint64()> clock);
// The folder the per-process updater copies go to: <runtime>/DovrelUpdate.
QString updaterCopyRoot();
} // namespace update_detail
