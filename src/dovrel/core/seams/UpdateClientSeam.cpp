/*
 * Works with the separate updater program: builds the command line of a quiet check, reads the
 * JSON results from the data root and starts the updater's own window. Version notes have two
 * stores that are not merged here. loadUpdateHistory reads history.json and runs the updater when
 * that file does not list the running build, blocking its thread meanwhile. recordVersionHistory
 * and readUpdateHistory use a list in the settings instead.
 */
#include "dovrel/core/seams/UpdateClientSeam.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>

namespace {

constexpr qint64 kResultFileLimit = 4 * 1024 * 1024;
// Milliseconds: a history run may hold the caller for 15 s, and 2 s more after a kill.
constexpr int kHistoryRunMs = 15000;
constexpr int kHistoryKillWaitMs = 2000;
constexpr int kHistoryKeep = 50;
// A control character, since notes can well contain commas and line breaks. A stored line is
// version, time and notes, in this order.
const QChar kHistorySeparator(0x1F);

// Empty means the folder of the running program.
QString g_updaterFolder;

QString programFolder()
{
    return g_updaterFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_updaterFolder;
}

// The JSON object of a result file; false when there is none.
bool readJsonObject(const QString &path, QJsonObject &out)
{
    QByteArray bytes;
    if (!readWholeFile(path, bytes, kResultFileLimit)) {
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Bytes that do not parse give a null document, so broken JSON and a top-level array both end
    // here, with `out` untouched.
    if (!doc.isObject()) {
        return false;
    }
    out = doc.object();
    return true;
}

QString historyJsonPath()
{
    return dataRoot() + QStringLiteral("/history.json");
}

// `out` is replaced only when the file holds an object. Without a "versions" array the result is
// true with an empty list, and entries without a version are dropped.
bool readHistoryFile(QList<UpdateHistoryEntry> &out)
{
    QJsonObject root;
    if (!readJsonObject(historyJsonPath(), root)) {
        return false;
    }
    out.clear();
    for (const QJsonValue &item : root.value(QStringLiteral("versions")).toArray()) {
        const QJsonObject entry = item.toObject();
        UpdateHistoryEntry e{entry.value(QStringLiteral("version")).toString(),
                             entry.value(QStringLiteral("date")).toString(),
                             entry.value(QStringLiteral("notes")).toString()};
        if (!e.version.isEmpty()) {
            out.append(e);
        }
    }
    return true;
}

bool listHasVersion(const QList<UpdateHistoryEntry> &list, const QString &version)
{
    for (const UpdateHistoryEntry &e : list) {
        if (e.version == version) {
            return true;
        }
    }
    return false;
}

} // namespace

QString buildVersion()
{
    return QStringLiteral(DOVREL_BUILD_VERSION);
}

QString updaterProgramPath()
{
    return QDir::toNativeSeparators(programFolder() + QLatin1Char('/') +
                                    QString::fromStdString(platform::programFileName(platform::Program::Updater)));
}

// readLastCheckResult finds the outcome only if `resultFile` is lastCheckJsonPath().
QStringList updateCheckArguments(const QString &resultFile)
{
    return {QStringLiteral("--check"), QStringLiteral("--quiet"), QStringLiteral("--auto"), QStringLiteral("--json"),
            resultFile, QStringLiteral("--install-dir"), QDir::toNativeSeparators(programFolder())};
}

QString lastCheckJsonPath()
{
    return dataRoot() + QStringLiteral("/last-check.json");
}

// Resets `result` first, so nothing of an earlier check survives a failed read. True means only
// that an object was read: missing keys give false or empty text, and the outcome of the check
// itself is in `ok`.
bool readLastCheckResult(UpdateCheckResult &result)
{
    result = UpdateCheckResult();
    QJsonObject root;
    if (!readJsonObject(lastCheckJsonPath(), root)) {
        return false;
    }
    result.ok = root.value(QStringLiteral("ok")).toBool();
    result.available = root.value(QStringLiteral("available")).toBool();
    result.version = root.value(QStringLiteral("version")).toString();
    result.installed = root.value(QStringLiteral("installed")).toString();
    result.reason = root.value(QStringLiteral("reason")).toString();
    result.notes = root.value(QStringLiteral("notes")).toString();
    return true;
}

void recordVersionHistory(const QString &version, const QString &notes)
{
    // Only the running build is recorded, so notes of a version merely on offer are not stored.
    if (version.isEmpty() || notes.trimmed().isEmpty() || version != buildVersion()) {
        return;
    }
    CDataConfig *config = dataConfig();
    QStringList history = config->value(QStringLiteral("update/history")).toStringList();
    bool found = false;
    for (QString &line : history) {
        QStringList parts = line.split(kHistorySeparator);
        if (parts.value(0) != version) {
            continue;
        }
        found = true;
        // Notes already stored win over new ones. A line holding just "1.2" splits into one part
        // and is padded to three, since parts[2] must exist before it is set; the time then stays
        // empty.
        if (parts.value(2).isEmpty()) {
            while (parts.size() < 3) {
                parts.append(QString());
            }
            parts[2] = notes;
            line = parts.join(kHistorySeparator);
        }
        break;
    }
    if (!found) {
        // The newest line goes first, so trimming drops the oldest: with 50 stored, this makes 51
        // and the last one goes.
        history.prepend(QStringList{version, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                    notes}
                            .join(kHistorySeparator));
        while (history.size() > kHistoryKeep) {
            history.removeLast();
        }
    }
    config->setValue(QStringLiteral("update/history"), history);
    config->sync();
}

void recordUpdateCheckTime()
{
    CDataConfig *config = dataConfig();
    config->setValue(QStringLiteral("update/last-check"), QDateTime::currentSecsSinceEpoch());
    config->sync();
}

bool launchUpdaterUi(QWidget *parent)
{
    const QString updater = updaterProgramPath();
    if (!QFile::exists(updater)) {
        QMessageBox::warning(parent, QCoreApplication::translate("UpdateClient", "检查更新"),
                             QCoreApplication::translate("UpdateClient", "未找到更新程序 dvupdate.exe，请重新安装。"));
        return false;
    }
    // The interactive update replaces the program folder: it runs from a copy.
    const QString folder = QDir::tempPath() + QStringLiteral("/DovrelUpdate%1").arg(QCoreApplication::applicationPid());
    QString program = folder + QLatin1Char('/') + QFileInfo(updater).fileName();
    QDir().mkpath(folder);
    QFile::remove(program);
    // QFile::copy does not overwrite, hence the removal before it. If the old copy cannot be
    // removed, the copy fails and the updater runs from its own place.
    if (!QFile::copy(updater, program)) {
        program = updater;
    }
    // The program folder is passed on because the location of the temporary copy does not tell it.
    const QStringList args{QStringLiteral("--ui"), QStringLiteral("--install-dir"),
                           QDir::toNativeSeparators(programFolder())};
    // Detached, so the updater lives on when this program ends.
    if (!QProcess::startDetached(program, args)) {
        diagLog(DiagCategory::App, QStringLiteral("[update] cannot start the updater %1").arg(program));
        return false;
    }
    recordUpdateCheckTime();
    return true;
}

// Without a usable new file from the updater, the entries read at the start are still given, even
// though they lack the running build. `out` is untouched when the result is false.
bool loadUpdateHistory(QList<UpdateHistoryEntry> &out)
{
    QList<UpdateHistoryEntry> first;
    const bool read = readHistoryFile(first);
    if (read && listHasVersion(first, buildVersion())) {
        out = first;
        return true;
    }
    const QString updater = updaterProgramPath();
    if (QFile::exists(updater)) {
        // The old file goes first, so that a run that writes nothing is not taken for a success
        // with old entries; those are still in `first`.
        QFile::remove(historyJsonPath());
        QProcess process;
        process.start(updater, {QStringLiteral("--history"), QStringLiteral("--quiet"), QStringLiteral("--json"),
                                historyJsonPath(), QStringLiteral("--install-dir"),
                                QDir::toNativeSeparators(programFolder())});
        bool finished = process.waitForFinished(kHistoryRunMs);
        // The wait also fails when the updater could not start, and then there is nothing to kill.
        // After a kill `finished` stays false, so a half-written file is not read.
        if (!finished && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kHistoryKillWaitMs);
        }
        QList<UpdateHistoryEntry> fresh;
        if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
            readHistoryFile(fresh)) {
            out = fresh;
            return true;
        }
    }
    if (read) {
        out = first;
    }
    return read;
}

// Keeps the stored order. value() gives an empty string past the end, so a short line yields an
// empty time or empty notes.
QList<UpdateHistoryEntry> readUpdateHistory()
{
    QList<UpdateHistoryEntry> list;
    const QStringList history = dataConfig()->value(QStringLiteral("update/history")).toStringList();
    for (const QString &line : history) {
        const QStringList parts = line.split(kHistorySeparator);
        if (!parts.value(0).isEmpty()) {
            list.append({parts.value(0), parts.value(1), parts.value(2)});
        }
    }
    return list;
}

void setUpdaterFolderForTest(const QString &folder)
{
    g_updaterFolder = folder;
}
