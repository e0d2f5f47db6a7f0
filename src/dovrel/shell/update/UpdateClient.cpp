/*
 * Runs the updater as a separate program and turns the JSON files it writes into settings keys and
 * history lists. A quiet check goes from runUpdateAutoCheck through the child's finished signal to
 * readUpdateCheckResult, which stores the offer and its notes; after an update, recordStartVersion
 * takes those notes into the stored history before it clears them. A second history, the updater's
 * own file, is cached on disk and counts as current only while it names the running version.
 * Store, program folder, clock and wait limits are file-level variables that the update_detail
 * setters replace.
 */
#include "dovrel/shell/update/UpdateClient.h"

#include "dovrel/core/base/ChildRuns.h"
#include "dovrel/core/base/GuardedRun.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/shell/DVTrayIcon.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/KnownFolders.h"
#include "platform/process/Process.h"
#include "shared/update/UpdateHistory.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSettings>

#include <memory>
#include <string>

#include <sys/stat.h>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// Joins version, date and notes in one history string. Being a control character, it leaves
// spaces, commas and line breaks in the notes from splitting an entry.
const QChar kFieldSep(0x001F);
constexpr int kHistoryLimit = 50;
// One second short of 12 hours (12 * 3600 = 43200). The test against it is <=, so a check 43199 s
// old still holds the next one back and one 43200 s old does not.
constexpr quint64 kCheckSpacingSeconds = 43199;
// The check result and the history are a few kilobytes; a larger file is not ours.
constexpr qint64 kMaxResultBytes = 4 * 1024 * 1024;

// Borrowed, not owned: a store set here must stay alive until the pointer is set back to null.
QSettings *g_settings = nullptr;
QString g_programFolder;
int g_historyFinishMs = 15000;
int g_historyKillMs = 2000;
std::function<qint64()> g_updateClock;

QSettings &store()
{
    return g_settings ? *g_settings : *static_cast<QSettings *>(dataConfig());
}

// Sets the keys, then writes the file once, when any of them changed.
void storeValues(const std::vector<std::pair<QString, QVariant>> &values)
{
    QSettings &s = store();
    bool changed = false;
    for (const auto &value : values) {
        // The call stands left of || so that it runs for each key; the other way round, the first
        // changed key would keep the later ones from being written.
        changed = setChangedValue(s, value.first, value.second) || changed;
    }
    if (changed) {
        syncSettings(s);
    }
}

void storeValue(const QString &key, const QVariant &value)
{
    storeValues({{key, value}});
}

qint64 nowSeconds()
{
    return g_updateClock ? g_updateClock() : QDateTime::currentSecsSinceEpoch();
}

// Text for display and for history dates, in local time to the minute. The spacing of checks is
// reckoned with nowSeconds() instead.
QString localNowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Gives both the place of the updater and its --install-dir argument, so a folder set by a test
// redirects the two together.
QString programFolder()
{
    return QDir::toNativeSeparators(g_programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                              : g_programFolder);
}

bool updaterExists()
{
    return QFileInfo(updaterProgramPath()).isFile();
}

// Keeps the newest entry first and cuts from the end: a full list of 50 grows to 51 and loses its
// oldest. The caller's list is changed as well as the stored one.
void insertHistoryFront(QStringList &list, const QString &entry)
{
    list.prepend(entry);
    while (list.size() > kHistoryLimit) {
        list.removeLast();
    }
    storeValue(QStringLiteral("update/history"), list);
}

// A folder of ours nobody else can write to: not a link, owned by us, no
// access for group or others. Created with 0700 when missing.
bool ensurePrivateFolder(const QString &path)
{
    // The result of mkdir is not looked at, because it also fails when the folder is already
    // there; the lstat below decides in both cases.
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR here, where stat would
    // have followed it.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    // Mode 0700 & 077 is 0 and passes; 0750 & 077 is 050 and is refused. An existing folder with
    // wider access is turned down, not repaired.
    return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

namespace update_detail {

void setSettingsForTest(QSettings *settings)
{
    g_settings = settings;
}

void setProgramFolderForTest(const QString &folder)
{
    g_programFolder = folder;
}

void setHistoryWaitForTest(int finishMs, int killMs)
{
    g_historyFinishMs = finishMs;
    g_historyKillMs = killMs;
}

void setClockForTest(std::function<qint64()> clock)
{
    g_updateClock = std::move(clock);
}

QString updaterCopyRoot()
{
    return QString::fromStdString(platform::runtimeDir()) + QStringLiteral("/DovrelUpdate");
}

} // namespace update_detail

QSettings &shellSettingsStore()
{
    return store();
}

QString buildVersion()
{
    return QStringLiteral(DV_BUILD_VERSION);
}

QString updaterProgramPath()
{
    return QDir::toNativeSeparators(programFolder() + QLatin1Char('/') +
                                    QString::fromStdString(platform::programFileName(platform::Program::Updater)));
}

// Gives the path to start: the private copy, or the installed updater when a step of the copying
// fails. The caller gets a path either way, even when no updater is there.
QString prepareUpdaterCopy()
{
    const QString updater = updaterProgramPath();
    if (!QFileInfo(updater).isFile()) {
        return updater;
    }
    // The copy lives in the per-user runtime folder, in folders only we can
    // write to: in a shared folder another user could swap the program
    // between the copy and the start.
    const QString root = update_detail::updaterCopyRoot();
    // The process number keeps two running instances from replacing each other's copy.
    const QString folder = root + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
    // The root goes first: mkdir makes no parent folders, and || stops before anything is created
    // inside a root that was refused.
    if (!ensurePrivateFolder(root) || !ensurePrivateFolder(folder)) {
        return updater;
    }
    const QString target = QDir::toNativeSeparators(folder + QLatin1Char('/') + QFileInfo(updater).fileName());
    QFile::remove(target);
    // Named only when whole: a copy cut off never leaves half a program to start.
    return platform::copyPath(QFile::encodeName(updater).toStdString(), QFile::encodeName(target).toStdString()) ==
                   platform::kOk
               ? target
               : updater;
}

// The automatic check and the updater's window share this time, so opening the window also puts
// off the next automatic check.
void recordUpdateCheckTime()
{
    storeValue(QStringLiteral("update/last-check"), nowSeconds());
}

// True means the updater was started, not that an update took place. The message box covers a
// missing updater only; a failed start just returns false.
bool launchUpdaterUi(QWidget *parent)
{
    if (!updaterExists()) {
        platform::box::warning(parent, QCoreApplication::translate("UpdateClient", "检查更新"),
                               QCoreApplication::translate("UpdateClient", "未找到更新程序 dvupdate.exe，请重新安装。"),
                               QMessageBox::Ok);
        return false;
    }
    // The installation folder is named outright because the program started may be the copy in the
    // runtime folder, whose own place does not tell where the installation is.
    const QStringList args{QStringLiteral("--ui"), QStringLiteral("--install-dir"), programFolder()};
    std::vector<std::string> argList;
    for (const QString &arg : args) {
        argList.push_back(arg.toStdString());
    }
    // Handed over by design: it outlives us (our own fork path, whose child
    // waits on nothing before its exec).
    const bool started = platform::startDetached(QFile::encodeName(prepareUpdaterCopy()).toStdString(), argList,
                                                 platform::currentEnvironment()) == platform::kOk;
    if (started) {
        recordUpdateCheckTime();
        // Letting the updater take the foreground needs nothing here.
    }
    return started;
}

// The file named after --json has to be the one readLastCheckResult opens, lastCheckJsonPath(), or
// the answer of the check is not found.
QStringList updateCheckArguments(const QString &resultFile)
{
    return {QStringLiteral("--check"), QStringLiteral("--quiet"), QStringLiteral("--auto"), QStringLiteral("--json"),
            resultFile, QStringLiteral("--install-dir"), programFolder()};
}

QString lastCheckJsonPath()
{
    return dataRoot() + QStringLiteral("/last-check.json");
}

QString historyJsonPath()
{
    return dataRoot() + QStringLiteral("/history.json");
}

// True means only that the file held a JSON object; whether the check succeeded is in out.ok. On
// false, `out` is left as it was.
bool readLastCheckResult(UpdateCheckResult &out)
{
    QByteArray bytes;
    if (!readWholeFile(lastCheckJsonPath(), bytes, kMaxResultBytes)) {
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    const QJsonObject o = doc.object();
    // A missing key or a value of another type reads as false or empty text, so the string "true"
    // does not count as ok.
    out.ok = o.value(QStringLiteral("ok")).toBool(false);
    out.available = o.value(QStringLiteral("available")).toBool(false);
    out.version = o.value(QStringLiteral("version")).toString();
    out.installed = o.value(QStringLiteral("installed")).toString();
    out.reason = o.value(QStringLiteral("reason")).toString();
    out.notes = o.value(QStringLiteral("notes")).toString();
    return true;
}

QString makeHistoryEntry(const QString &version, const QString &date, const QString &notes)
{
    return version + kFieldSep + date + kFieldSep + notes;
}

// Does its work once per change of version. The first start with an empty store records the
// version but adds no history entry, as nothing was updated.
void recordStartVersion()
{
    const QString build = buildVersion();
    const QString recorded = store().value(QStringLiteral("update/recorded-version")).toString();
    if (recorded == build) {
        return;
    }
    if (!recorded.isEmpty()) {
        // The stored notes belong to the last version offered. With build 1.1 and latest-version
        // 1.1 they are used; with latest-version 1.2 the entry gets empty notes. They must be read
        // before the keys are cleared below.
        const QString notes = store().value(QStringLiteral("update/latest-version")).toString() == build
                                  ? store().value(QStringLiteral("update/latest-notes")).toString()
                                  : QString();
        QStringList list = store().value(QStringLiteral("update/history")).toStringList();
        insertHistoryFront(list, makeHistoryEntry(build, localNowText(), notes));
    }
    // The offer is dropped because it was made to the version that ran before.
    std::vector<std::pair<QString, QVariant>> values = {{QStringLiteral("update/recorded-version"), build},
                                                        {QStringLiteral("update/available"), false},
                                                        {QStringLiteral("update/latest-version"), QString()}};
    if (!recorded.isEmpty()) {
        values.emplace_back(QStringLiteral("update/latest-notes"), QString());
    }
    storeValues(values);
}

// Adds notes for the running version only, so the notes of a newer version on offer are ignored.
// An entry that already has notes stays unchanged.
void recordVersionHistory(const QString &version, const QString &rawNotes)
{
    const QString notes = rawNotes.trimmed();
    if (version.isEmpty() || notes.isEmpty() || version != buildVersion()) {
        return;
    }
    QStringList list = store().value(QStringLiteral("update/history")).toStringList();
    for (int i = 0; i < list.size(); ++i) {
        const QStringList fields = list.at(i).split(kFieldSep);
        if (fields.first() != version) {
            continue;
        }
        if (fields.size() >= 3 && !fields.at(2).trimmed().isEmpty()) {
            return;
        }
        // Fills in an entry that recordStartVersion had to write without notes, keeping its place
        // in the list and its date.
        list[i] = makeHistoryEntry(version, fields.size() >= 2 ? fields.at(1) : QString(), notes);
        storeValue(QStringLiteral("update/history"), list);
        return;
    }
    insertHistoryFront(list, makeHistoryEntry(version, localNowText(), notes));
}

// Takes incomplete entries too: "1.4" without a separator becomes version 1.4 with no date or
// notes. Entries with an empty version are dropped.
UpdateHistoryList readUpdateHistory()
{
    UpdateHistoryList out;
    for (const QString &entry : store().value(QStringLiteral("update/history")).toStringList()) {
        const QStringList fields = entry.split(kFieldSep);
        UpdateHistoryEntry item;
        if (fields.size() >= 2) {
            item.version = fields.at(0);
            item.date = fields.at(1);
            item.notes = fields.size() >= 3 ? fields.at(2) : QString();
        } else {
            item.version = entry;
        }
        if (!item.version.isEmpty()) {
            out.append(item);
        }
    }
    return out;
}

// `out` is emptied first, so a file that cannot be read leaves no old entries in it. A valid file
// without versions also gives false.
bool parseHistoryJson(const QString &path, UpdateHistoryList &out)
{
    out.clear();
    QByteArray bytes;
    if (!readWholeFile(path, bytes, kMaxResultBytes)) {
        return false;
    }
    // Read as the updater read it before it wrote the file.
    std::vector<update_engine::HistoryVersion> versions;
    if (!update_engine::parseUpdateHistory(bytes.toStdString(), versions)) {
        return false;
    }
    for (const update_engine::HistoryVersion &v : versions) {
        out.append(UpdateHistoryEntry{QString::fromStdString(v.version), QString::fromStdString(v.date),
                                      QString::fromStdString(v.notes)});
    }
    return !out.isEmpty();
}

// Serves as the test for a stale cache: a history file written before the last update does not
// name the version now running.
bool historyHasRunningVersion(const UpdateHistoryList &list)
{
    const QString build = buildVersion();
    for (const UpdateHistoryEntry &entry : list) {
        if (entry.version == build) {
            return true;
        }
    }
    return false;
}

void setupHistoryProcess(GuardedRun &process, const QString &resultFile)
{
    process.setProgram(updaterProgramPath());
    process.setArguments({QStringLiteral("--history"), QStringLiteral("--quiet"), QStringLiteral("--json"),
                          QDir::toNativeSeparators(resultFile), QStringLiteral("--install-dir"), programFolder()});
}

// Returns without waiting and reads no result: the run leaves a current file on disk, which spares
// a later loadUpdateHistory its wait.
void refreshUpdateHistoryCache()
{
    if (!updaterExists()) {
        return;
    }
    UpdateHistoryList cached;
    if (parseHistoryJson(historyJsonPath(), cached) && historyHasRunningVersion(cached)) {
        return;
    }
    // Ended with the program when it still runs then (ChildRuns).
    auto *process = newChildRun(QCoreApplication::instance(), QStringLiteral("update history run"));
    setupHistoryProcess(*process, historyJsonPath());
    QObject::connect(process, &GuardedRun::finished, process, &QObject::deleteLater);
    // As with QProcess, a run that never started emits no finished, so it is freed here. Other
    // errors, such as a crash, are left to finished.
    QObject::connect(process, &GuardedRun::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
        }
    });
    process->start();
}

// Blocks the caller, by default for up to about 15 s plus 2 s. Tries a current cache, then a fresh
// run, then the stale cache, and fails only when none of them gives entries.
bool loadUpdateHistory(UpdateHistoryList &out)
{
    out.clear();
    UpdateHistoryList cachedList;
    const bool cached = parseHistoryJson(historyJsonPath(), cachedList);
    if (cached && historyHasRunningVersion(cachedList)) {
        out = cachedList;
        return true;
    }
    if (updaterExists()) {
        // Removed so that an old file cannot pass for this run's answer; cachedList keeps its
        // content in memory for the fallback.
        QFile::remove(historyJsonPath());
        // Waited for here; it dies with this process should that end first.
        const std::unique_ptr<GuardedRun> run(newChildRun(nullptr, QStringLiteral("update history run")));
        GuardedRun &process = *run;
        setupHistoryProcess(process, historyJsonPath());
        process.start();
        if (process.waitForFinished(g_historyFinishMs)) {
            if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                parseHistoryJson(historyJsonPath(), out)) {
                return true;
            }
        } else if (process.state() != QProcess::NotRunning) {
            // Reached when the time ran out, not when the start failed. The second, shorter wait
            // lets the child end before `run` is destroyed.
            endChildRun(&process);
            process.waitForFinished(g_historyKillMs);
        }
    }
    if (cached) {
        out = cachedList;
        return true;
    }
    out.clear();
    return false;
}

// QObject deletes the child processes only after this body has run and the members, such as tray,
// are gone. Cutting the connections here keeps the lambdas from using them.
UpdateChecker::~UpdateChecker()
{
    // A check still running ends with us: its signals must not reach the
    // half-destroyed checker.
    for (GuardedRun *process : findChildren<GuardedRun *>(QString(), Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
    }
}

void runUpdateAutoCheck(UpdateChecker &hub)
{
    if (!store().value(QStringLiteral("update/auto-check"), true).toBool()) {
        return;
    }
    if (!updaterExists() || hub.updateCheckRunning) {
        return;
    }
    const qint64 now = nowSeconds();
    const qint64 last = store().value(QStringLiteral("update/last-check"), 0).toLongLong();
    // 0 means no check yet. The cast covers a clock set back: now - last = -100 becomes a huge
    // unsigned number, so the check runs instead of waiting until the clock catches up.
    if (last > 0 && static_cast<quint64>(now - last) <= kCheckSpacingSeconds) {
        return;
    }
    // Noted before the start, so a check that fails also waits out the full spacing instead of
    // being tried again at once.
    recordUpdateCheckTime();
    hub.updateCheckRunning = true;
    auto *process = newChildRun(&hub, QStringLiteral("update check run"));
    process->setProgram(updaterProgramPath());
    process->setArguments(updateCheckArguments(dataRoot() + QStringLiteral("/last-check.json")));
    QObject::connect(process, &GuardedRun::finished, &hub,
                     [&hub, process](int exitCode, QProcess::ExitStatus) { readUpdateCheckResult(hub, process, exitCode); });
    // No finished follows a failed start, so the flag is reset here; left set, it would block
    // further checks for as long as the hub lives.
    QObject::connect(process, &GuardedRun::errorOccurred, &hub, [&hub, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            hub.updateCheckRunning = false;
            process->deleteLater();
        }
    });
    process->start();
}

bool updateCheckRan(int exitCode)
{
    return exitCode == 0 || exitCode == 10;
}

void readUpdateCheckResult(UpdateChecker &hub, GuardedRun *process, int exitCode)
{
    hub.updateCheckRunning = false;
    UpdateCheckResult result;
    const bool read = readLastCheckResult(result);
    // The settings centre must not call a failed check "up to date".
    const bool ran = updateCheckRan(exitCode);
    // An unreadable file clears the earlier offer instead of leaving it standing. check-failed is
    // false only when the exit code is 0 or 10, the file was read and its ok is true.
    storeValues({{QStringLiteral("update/available"), read && result.available},
                 {QStringLiteral("update/latest-version"), read ? result.version : QString()},
                 {QStringLiteral("update/latest-notes"), read ? result.notes : QString()},
                 {QStringLiteral("update/installed-version"), read ? result.installed : QString()},
                 {QStringLiteral("update/check-time"), localNowText()},
                 {QStringLiteral("update/check-failed"), !ran || !read || !result.ok}});
    if (read) {
        recordVersionHistory(result.version, result.notes);
    }
    // The exit code decides on the notice, while update/available comes from the file. The tray
    // pointer turns null by itself when the icon is destroyed.
    if (exitCode == 10 && hub.tray) {
        hub.tray->Notify(QCoreApplication::translate("UpdateClient", "发现新版本"),
                         QCoreApplication::translate(
                             "UpdateClient", "新版本已可用，可在托盘菜单或设置中心「基本设置-更新」里升级。"));
    }
    // Freed later, not at once, because this runs inside the process's own finished signal. A null
    // process is accepted.
    if (process) {
        process->deleteLater();
    }
}
