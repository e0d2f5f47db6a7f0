/*
 * Keeps feedback reports as files and sends them one at a time by running the updater program.
 * Submit saves a report in the pending folder and queues it; Pump moves it to the sending folder
 * and starts a run; OnSubmitDone deletes it after success or moves it back after failure. RetryDue
 * queues whatever is pending about once a day. Start must be called to arm the retries; it first
 * brings over reports from the older folder and restores what an earlier process left. The
 * file-level variables and the queue's state are not locked, so they belong to one thread.
 */
#include "dovrel/shell/feedback/DVFeedbackQueue.h"

#include "dovrel/core/base/ChildRuns.h"
#include "dovrel/core/base/GuardedRun.h"
#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/LeftoverLog.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/shell/feedback/FeedbackFolders.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "platform/fs/AtomicFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// savePendingFeedback removes files beyond this number, so reports that can't be sent do not pile
// up without limit.
constexpr int kKeepPending = 20;
constexpr int kDefaultRetryDelayMs = 120000;
// Half an hour between checks, not between sends: RetryDue returns early until the spacing below
// has passed.
constexpr int kRetryIntervalMs = 1800000;
// One second less than a day because RetryDue compares with <=: after 86399 seconds it still
// waits, after 86400 it sends.
constexpr quint64 kRetrySpacingSeconds = 86399;
constexpr int kDefaultTimeoutPerUrlMs = 45000;
constexpr int kMaxTimeoutMs = 180000;

int g_timeoutPerUrlMs = kDefaultTimeoutPerUrlMs;
// An empty function means the system clock; setClockForTest can put another one in its place.
std::function<qint64()> g_feedbackClock;
// A flag of its own, so that a test can also set an empty address, which means that none is built
// in.
bool g_builtInsOverridden = false;
QString g_builtInUrl;
QString g_builtInSecret;
int g_saveCounter = 0;
int g_payloadCounter = 0;
// Negative means that the environment has not been read yet; retryDelayMs fills it on first use.
int g_retryDelayMs = -1;

qint64 feedbackNow()
{
    return g_feedbackClock ? g_feedbackClock() : QDateTime::currentSecsSinceEpoch();
}

QString builtInUrl()
{
    return g_builtInsOverridden ? g_builtInUrl : QStringLiteral(DV_FEEDBACK_URL);
}

QString builtInSecret()
{
    return g_builtInsOverridden ? g_builtInSecret : QStringLiteral(DV_FEEDBACK_SECRET);
}

// A relative data root would depend on the current directory, and a later start could miss the
// reports saved there, so an empty or relative root gives way to a folder in the user's home.
QString feedbackBase()
{
    const QString root = dataRoot();
    if (root.isEmpty() || QDir::isRelativePath(root)) {
        return QDir::homePath() + QStringLiteral("/Dovrel");
    }
    return root;
}

void feedbackDiag(const QString &line)
{
    if (qEnvironmentVariableIsSet("DOVREL_DPI_DIAG")) {
        diagLog(DiagCategory::Dpi, line);
    }
}

void feedbackTrace(const char *phase, const QString &detail)
{
    tracePhase(phase, detail.toUtf8().constData());
}

// The largest report or error text read back; a larger file is not one of ours.
constexpr qint64 kMaxTextBytes = 4 * 1024 * 1024;

// A report or error text as UTF-8 up to its first zero byte. (Both are read
// only from files of the user's own, through the queue's folders: a report
// planted in a data folder others may write is never sent in the user's name.)
QString textToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes);
}

// Pending and payload files hold the user's contact and text: owner only,
// written through the one writer.
platform::Error writePrivateFile(const QString &path, const QByteArray &bytes)
{
    return platform::writePrivateFileAtomic(QFile::encodeName(path).toStdString(), bytes.toStdString());
}

// Read once and then kept. Zero is accepted and makes the first retry fire as soon as the event
// loop runs; an unset variable, "abc" or "-5" gives the default of 120000 ms, two minutes.
int retryDelayMs()
{
    if (g_retryDelayMs < 0) {
        bool ok = false;
        const int v = qEnvironmentVariable("DOVREL_DIAG_FEEDBACK_RETRY_MS").toInt(&ok);
        g_retryDelayMs = ok && v >= 0 ? v : kDefaultRetryDelayMs;
    }
    return g_retryDelayMs;
}

// Why a folder of the queue is not used, in the log.
void logRefusedFolder(const QString &what, const QString &why)
{
    // An empty reason logs nothing, so callers may pass on the folders' reason without first
    // testing whether there is one.
    if (!why.isEmpty()) {
        diagLog(DiagCategory::App, QStringLiteral("[feedback] %1: %2").arg(what, why));
    }
}

// The full paths of the user's own reports in a folder of the queue.
QStringList pathsIn(const FeedbackFolders &folders, FeedbackFolders::Which which, const QString &pattern)
{
    QStringList out;
    for (const QString &name : folders.ownFiles(which, pattern)) {
        out << folders.path(which) + QLatin1Char('/') + name;
    }
    return out;
}

} // namespace

namespace feedback_detail {

// Each address adds its share of time, counted by the separators: two addresses hold one semicolon
// and give 2 * 45000 = 90000 ms. From four addresses on the limit of 180000 ms holds, so five do
// not get 225000.
int submitTimeoutMs(const QString &urls)
{
    const int n = urls.count(QLatin1Char(';')) + 1;
    return qMin(g_timeoutPerUrlMs * n, kMaxTimeoutMs);
}

void setTimeoutPerUrlForTest(int ms)
{
    // Zero or a negative number brings the default back.
    g_timeoutPerUrlMs = ms > 0 ? ms : kDefaultTimeoutPerUrlMs;
}

void setClockForTest(std::function<qint64()> clock)
{
    g_feedbackClock = std::move(clock);
}

void setBuiltInsForTest(const QString &url, const QString &secret)
{
    g_builtInsOverridden = true;
    g_builtInUrl = url;
    g_builtInSecret = secret;
}

void resetBuiltInsForTest()
{
    g_builtInsOverridden = false;
}

void resetForTest()
{
    // Makes retryDelayMs read the environment again, so each test can set its own delay.
    g_retryDelayMs = -1;
    DVFeedbackQueue::Instance().resetForTest();
}

} // namespace feedback_detail

DVFeedbackQueue &DVFeedbackQueue::Instance()
{
    // Never destroyed: an object of the application's, with its timer, must
    // not end after it.
    static auto *queue = new DVFeedbackQueue;
    return *queue;
}

void DVFeedbackQueue::resetForTest()
{
    for (QObject *child : children()) {
        delete child;
    }
    // The timer was a child of the queue; while this pointer is set, Start takes the queue as
    // started and returns at once.
    retryTimer_ = nullptr;
    queue_.clear();
    busy_ = false;
    current_ = PendingFeedback();
}

QString feedbackPendingDir()
{
    return feedbackBase() + QLatin1Char('/') + QStringLiteral("feedback/pending");
}

QStringList listPendingFeedback()
{
    // Only the user's own folder: reports planted where another user can
    // reach are never sent in the user's name.
    FeedbackFolders folders(feedbackBase());
    if (!folders.open(FeedbackFolders::Pending, false)) {
        logRefusedFolder(QStringLiteral("no pending report is read"), folders.why());
        return {};
    }
    return pathsIn(folders, FeedbackFolders::Pending, QStringLiteral("*.json"));
}

// Zero or a negative number stands for the current time. The moment goes into the settings, so the
// spacing between passes also holds across restarts; an unchanged value is not synced.
void recordFeedbackAttempt(qint64 seconds)
{
    QSettings &s = shellSettingsStore();
    if (setChangedValue(s, QStringLiteral("feedback/last-attempt"), seconds > 0 ? seconds : feedbackNow())) {
        syncSettings(s);
    }
}

// Writes the report under a new name and returns its full path, or an empty string on failure,
// with the reason in error when the caller passed one. Submit relies on the path being empty to
// tell that nothing was stored.
QString savePendingFeedback(const QJsonObject &payload, QString *error)
{
    const QString dir = feedbackPendingDir();
    feedbackTrace("feedback.save.dir", dir);
    feedbackTrace("feedback.save.cwd", QDir::currentPath());
    feedbackTrace("feedback.save.is_abs", QDir::isAbsolutePath(dir) ? QStringLiteral("1") : QStringLiteral("0"));
    // The report holds the user's contact and text: written only into a
    // folder of the user's own, never through one another user planted.
    FeedbackFolders folders(feedbackBase());
    if (!folders.open(FeedbackFolders::Pending, true)) {
        // The folders may give no reason; the path then stands in for it, so the message does not
        // end in nothing.
        const QString why = folders.why().isEmpty() ? dir : folders.why();
        if (error) {
            *error = DVFeedbackQueue::tr("无法创建反馈目录：%1").arg(why);
        }
        logRefusedFolder(QStringLiteral("the report is not saved"), folders.why());
        feedbackTrace("feedback.save.mkpath_failed", why);
        return QString();
    }
    // The name starts with the local time down to the millisecond, then a counter of at least
    // three digits that keeps two saves within one millisecond apart:
    // feedback_20300102_030405_006_001.json. It also makes the order of names the order of saving,
    // as long as the clock is not set back.
    const QString name = QStringLiteral("feedback_%1_%2.json")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")))
                             .arg(++g_saveCounter, 3, 10, QLatin1Char('0'));
    const QString path = QDir(dir).filePath(name);
    feedbackTrace("feedback.save.path", path);
    const QByteArray bytes = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    const platform::Error err = writePrivateFile(path, bytes);
    if (err != platform::kOk) {
        const QString why = fileErrorReason(err);
        if (error) {
            *error = why;
        }
        feedbackTrace("feedback.save.open_failed", why);
        return QString();
    }
    const qint64 written = bytes.size();
    feedbackTrace("feedback.save.ok", QStringLiteral("bytes=%1").arg(written));
    // Pruning comes after the write, so a failed save costs no older report. The new file is
    // counted too: with 21 files one is removed, taken from the front of the list.
    QStringList pending = folders.ownFiles(FeedbackFolders::Pending, QStringLiteral("*.json"));
    while (pending.size() > kKeepPending) {
        folders.removeOwnFile(FeedbackFolders::Pending, pending.takeFirst());
    }
    return path;
}

// Joins the addresses with semicolons, the form that submitTimeoutMs counts and the updater
// receives. Only the first falls back to the built-in one: with feedback/url empty, built-in A and
// feedback/url3 set to C, the result is "A;C". An empty result means that none is configured, and
// startFeedbackRun then refuses to run.
QString feedbackUrls()
{
    QSettings &s = shellSettingsStore();
    QStringList urls;
    QString first = s.value(QStringLiteral("feedback/url")).toString().trimmed();
    if (first.isEmpty()) {
        first = builtInUrl().trimmed();
    }
    if (!first.isEmpty()) {
        urls << first;
    }
    for (const char *key : {"feedback/url2", "feedback/url3"}) {
        const QString more = s.value(QLatin1String(key)).toString().trimmed();
        if (!more.isEmpty()) {
            urls << more;
        }
    }
    return urls.join(QLatin1Char(';'));
}

// A value in the settings goes before the built-in one; blanks alone count as not set.
QString feedbackSecret()
{
    const QString secret = shellSettingsStore().value(QStringLiteral("feedback/secret")).toString().trimmed();
    return secret.isEmpty() ? builtInSecret().trimmed() : secret;
}

namespace {

// One fixed name for all runs, which is why startFeedbackRun removes the old file first: otherwise
// exitMessage could show the error of an earlier run.
const char *const kResultName = "last-error.txt";

// What the handlers of one run share. They hold it by shared pointer, so it lives as long as the
// process object whose connections refer to it; the process itself is only watched, because it
// belongs to its Qt parent.
struct FeedbackRun {
    QPointer<GuardedRun> process;
    std::shared_ptr<FeedbackFolders> folders; // held until the run has ended
    QString payloadName;
    FeedbackCallback callback;
};

// The single end of a started run, whichever handler comes first: timeout, exit or failed start.
// The mark on the process lets only the first call through, so the callback runs once and the
// payload is removed once.
void finishRun(const std::shared_ptr<FeedbackRun> &run, bool ok, const QString &error)
{
    GuardedRun *process = run->process;
    if (!process || process->property("dv_feedback_done").toBool()) {
        return;
    }
    process->setProperty("dv_feedback_done", true);
    run->folders->removeOwnFile(FeedbackFolders::Top, run->payloadName);
    // This can run inside a signal of the process, so the object is deleted later and not on the
    // spot.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
    } else { // a run being ended: gone once its guard has ended it all
        QObject::connect(process, &GuardedRun::finished, process, &QObject::deleteLater);
    }
    // Comes last because the callback may start the next run: OnSubmitDone calls Pump.
    if (run->callback) {
        run->callback(ok, error);
    }
}

// Turns an exit code into a message for the user and adds the updater's own text when it left one:
// code 7 with the text "x" gives "提交失败（错误码 7）：x". Whether the read worked is not looked at; with
// no text the message stands alone.
QString exitMessage(int exitCode, const FeedbackFolders &folders)
{
    QByteArray bytes;
    folders.readOwnFile(FeedbackFolders::Top, QLatin1String(kResultName), bytes, kMaxTextBytes);
    const QString detail = textToZero(bytes).trimmed();
    QString message;
    if (exitCode == 20) {
        message = QObject::tr("网络不通，反馈没发出去");
    } else if (exitCode == 21) {
        message = QObject::tr("服务端拒绝了这次提交");
    } else {
        message = QObject::tr("提交失败（错误码 %1）").arg(exitCode);
    }
    return detail.isEmpty() ? message : message + QStringLiteral("：") + detail;
}

} // namespace

// The plain way in: no handler for the program's end and no folders of the caller's, so the run
// opens its own.
void submitFeedbackViaUpdater(const QString &payload, QObject *parent, FeedbackCallback callback)
{
    startFeedbackRun(payload, parent, std::move(callback));
}

// Writes the payload file, starts the updater on it and returns without waiting. When a check
// before the start fails, the callback is called before this function returns, so a caller must
// have its state ready beforehand. After the start the result comes through finishRun. If the
// program ends during the run, endedWithProgram is called from the guard's handler.
void startFeedbackRun(const QString &payload, QObject *parent, FeedbackCallback callback,
                      std::function<void()> endedWithProgram, std::shared_ptr<FeedbackFolders> folders)
{
    const auto fail = [&callback](const QString &error) {
        if (callback) {
            callback(false, error);
        }
    };
    const QString urls = feedbackUrls();
    if (urls.isEmpty()) {
        fail(QObject::tr("未配置反馈服务地址"));
        return;
    }
    if (!QFileInfo(updaterProgramPath()).isFile()) {
        fail(QObject::tr("未找到更新程序 dvupdate.exe，请重新安装。"));
        return;
    }
    // Pump passes the folders that it already holds open, so the report and its payload go through
    // the same ones.
    const std::shared_ptr<FeedbackFolders> held = folders ? folders : std::make_shared<FeedbackFolders>(feedbackBase());
    if (!held->open(FeedbackFolders::Top, true)) {
        logRefusedFolder(QStringLiteral("no run is started"), held->why());
        fail(QObject::tr("临时文件写入失败"));
        return;
    }
    // The payload name carries the process id and a counter, as in payload-4242-1.json. The
    // counter keeps runs of this process apart, and the id lets restoreFeedbackLeftovers tell its
    // own payloads from those of an earlier process.
    auto run = std::make_shared<FeedbackRun>();
    run->folders = held;
    run->payloadName =
        QStringLiteral("payload-%1-%2.json").arg(QCoreApplication::applicationPid()).arg(++g_payloadCounter);
    held->removeOwnFile(FeedbackFolders::Top, QLatin1String(kResultName));
    if (!held->writeOwnFile(FeedbackFolders::Top, run->payloadName, payload.toUtf8())) {
        fail(QObject::tr("临时文件写入失败"));
        return;
    }
    // From here on the callback belongs to the run. The fail helper refers to the moved-from
    // parameter and must not be used below this line.
    run->callback = std::move(callback);

    // The program's end ends the run with it; its payload goes then too.
    const QString payloadName = run->payloadName;
    // Without a parent the application object owns the process.
    auto *process = newChildRun(parent ? parent : QCoreApplication::instance(), QStringLiteral("feedback run"),
                                [held, payloadName, endedWithProgram] {
                                    // Holding the folders in this handler keeps them open for
                                    // removing the payload at the program's end.
                                    held->removeOwnFile(FeedbackFolders::Top, payloadName);
                                    if (endedWithProgram) {
                                        endedWithProgram();
                                    }
                                });
    run->process = process;
    process->setProgram(updaterProgramPath());
    // The updater reads the payload and writes its result through the folder
    // held here, handed to it by descriptor.
    process->keepOpenInRun(held->descriptor(FeedbackFolders::Top));
    QStringList args{QStringLiteral("--feedback"),
                     QStringLiteral("--url"),
                     urls,
                     QStringLiteral("--payload"),
                     held->handedOverPath(FeedbackFolders::Top, payloadName),
                     QStringLiteral("--feedback-result"),
                     held->handedOverPath(FeedbackFolders::Top, QLatin1String(kResultName)),
                     QStringLiteral("--quiet")};
    // The option is left out altogether when no secret is set, instead of being passed with an
    // empty value.
    const QString secret = feedbackSecret();
    if (!secret.isEmpty()) {
        args << QStringLiteral("--secret") << secret;
    }
    process->setArguments(args);
    // A child of the process, so it goes with it and cannot fire for a run that is already
    // deleted.
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [run, process] {
        // Set before the run is ended, because ending it leads to the finished signal; that
        // handler sees the mark and leaves the report of the timeout to this one.
        process->setProperty("dv_feedback_timeout", true);
        endChildRun(process);
        finishRun(run, false, QObject::tr("提交超时，请检查网络后重试"));
    });
    QObject::connect(process, &GuardedRun::finished, process,
                     [run, process](int exitCode, QProcess::ExitStatus status) {
                         if (process->property("dv_feedback_timeout").toBool()) {
                             return;
                         }
                         // Tested before the exit code, which has no meaning after a crash.
                         if (status == QProcess::CrashExit) {
                             finishRun(run, false, QObject::tr("提交进程异常退出"));
                         } else if (exitCode == 40) {
                             finishRun(run, false, QObject::tr("更新器版本过旧（不支持反馈提交），请安装最新版本后重试"));
                         } else if (exitCode != 0) {
                             finishRun(run, false, exitMessage(exitCode, *run->folders));
                         } else {
                             finishRun(run, true, QString());
                         }
                     });
    // A process that fails to start does not emit finished, so this is the only handler that ends
    // such a run. Other errors are left to finished or to the timer.
    QObject::connect(process, &GuardedRun::errorOccurred, process, [run](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            finishRun(run, false, QObject::tr("无法启动更新程序"));
        }
    });
    timer->start(feedback_detail::submitTimeoutMs(urls));
    process->start();
}

// Does its work once; retryTimer_ marks that it has run. Older reports are moved and leftovers
// restored before the timers are armed, so the first pass already finds them in the pending
// folder.
void DVFeedbackQueue::Start()
{
    if (retryTimer_) {
        return;
    }
    const QString pending = feedbackPendingDir();
    feedbackTrace("feedback.pending_dir", pending);
    const QString legacy = userDataDir() + QStringLiteral("/feedback");
    const QString legacyPending = legacy + QStringLiteral("/pending");
    FeedbackFolders legacyFolders(userDataDir());
    // The two paths can be the same when the data root is the user data folder; there is nothing
    // to move then.
    if (legacyPending != pending && legacyFolders.open(FeedbackFolders::Pending, false)) {
        const QStringList files = legacyFolders.ownFiles(FeedbackFolders::Pending, QStringLiteral("*.json"));
        FeedbackFolders folders(feedbackBase());
        // The new folder is opened for creation only when there is something to move into it.
        if (!files.isEmpty() && !folders.open(FeedbackFolders::Pending, true)) {
            logRefusedFolder(QStringLiteral("the reports of an older version stay where they are"), folders.why());
        } else if (!files.isEmpty()) {
            int moved = 0;
            for (const QString &file : files) {
                if (legacyFolders.move(file, FeedbackFolders::Pending, folders, FeedbackFolders::Pending)) {
                    // An older version left reports readable by all: they
                    // hold the same contact and text as new ones.
                    QFile::setPermissions(pending + QLatin1Char('/') + file,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                    ++moved;
                } else {
                    logRefusedFolder(QStringLiteral("a report of an older version stays where it is"),
                                     legacyFolders.why());
                }
            }
            feedbackDiag(QStringLiteral("FEEDBACK migrated legacy pending=%1").arg(moved));
        }
    } else {
        logRefusedFolder(QStringLiteral("the reports of an older version are not read"), legacyFolders.why());
    }
    const QString parent = QFileInfo(pending).path();
    const QString legacyError = legacy + QStringLiteral("/last-error.txt");
    // An error text already at the new place is the newer one and is kept; the old file then stays
    // where it is.
    if (QFileInfo::exists(legacyError) && !QFileInfo::exists(parent + QStringLiteral("/last-error.txt"))) {
        QDir().mkpath(parent);
        QFile::rename(legacyError, parent + QStringLiteral("/last-error.txt"));
    }
    restoreFeedbackLeftovers();
    // A one-time check soon after the start; without it a program that is closed within half an
    // hour would never retry.
    auto *firstRetry = new QTimer(this);
    firstRetry->setSingleShot(true);
    connect(firstRetry, &QTimer::timeout, this, [this, firstRetry] {
        feedbackDiag(QStringLiteral("FEEDBACK retry timer fired pending=%1").arg(listPendingFeedback().size()));
        firstRetry->deleteLater();
        RetryDue();
    });
    firstRetry->start(retryDelayMs());
    retryTimer_ = new QTimer(this);
    retryTimer_->setInterval(kRetryIntervalMs);
    connect(retryTimer_, &QTimer::timeout, this, &DVFeedbackQueue::RetryDue);
    retryTimer_->start();
}

// Saves first and sends second, so a failed send loses nothing. The attempt is recorded before the
// run, so the next pass comes a day after this submit at the earliest. If saving fails, nothing is
// queued and the user is told.
void DVFeedbackQueue::Submit(const QJsonObject &payload)
{
    feedbackTrace("feedback.submit.pending_dir", feedbackPendingDir());
    feedbackDiag(QStringLiteral("FEEDBACK queue submit pending_dir=%1").arg(feedbackPendingDir()));
    QString error;
    const QString path = savePendingFeedback(payload, &error);
    if (!path.isEmpty()) {
        recordFeedbackAttempt(0);
        Enqueue(path, true);
    } else {
        emit sigNotify(tr("反馈未提交"), tr("本地保存失败：%1").arg(error));
    }
}

// Called by both timers and returns early unless a day has passed since the last recorded attempt.
void DVFeedbackQueue::RetryDue()
{
    const qint64 now = feedbackNow();
    const qint64 last = shellSettingsStore().value(QStringLiteral("feedback/last-attempt"), 0).toLongLong();
    // The cast makes a clock that was set back count as due: with last = 1000 and now = 900 the
    // difference of -100 becomes a huge unsigned number, above the limit. Without it a recorded
    // time far in the future would block retries until then. Zero means no attempt so far.
    if (last > 0 && static_cast<quint64>(now - last) <= kRetrySpacingSeconds) {
        return;
    }
    const QStringList files = listPendingFeedback();
    if (files.isEmpty()) {
        feedbackDiag(QStringLiteral("FEEDBACK retry due but nothing pending"));
        return;
    }
    feedbackDiag(QStringLiteral("FEEDBACK retry start count=%1").arg(files.size()));
    // Recorded before anything is sent, so a pass that fails also waits a day for the next one.
    recordFeedbackAttempt(now);
    for (const QString &file : files) {
        // Retries run silently: without notify neither success nor failure shows the user a
        // message.
        Enqueue(file, false);
    }
}

// Starts sending at once when no run is under way; otherwise the report waits, and OnSubmitDone
// calls Pump again.
void DVFeedbackQueue::Enqueue(const QString &path, bool notify)
{
    queue_.append(PendingFeedback{path, notify, QString(), nullptr});
    Pump();
}

// Takes reports from the front until one run is started or none is left. A report that can't be
// read or set aside is skipped, so it does not hold up those behind it.
void DVFeedbackQueue::Pump()
{
    while (!busy_ && !queue_.isEmpty()) {
        PendingFeedback item = queue_.takeFirst();
        // Out of the pending folder while it is on its way: queued once.
        // Both folders are the user's own (and the folder holding them one
        // nobody else may rename in), held open for the whole run: the report
        // is read, set aside, sent and put back through them, never through
        // something another user planted or swapped in meanwhile.
        auto folders = std::make_shared<FeedbackFolders>(feedbackBase());
        const QString name = QFileInfo(item.path).fileName();
        // From here on the report is reached by its bare name inside the pending folder, so a path
        // leading elsewhere must be refused: its name might match a different report there.
        const bool inPending = QDir::cleanPath(QFileInfo(item.path).absolutePath()) ==
                               QDir::cleanPath(folders->path(FeedbackFolders::Pending));
        QByteArray bytes;
        // The content is read before the move, so an unreadable report never leaves the pending
        // folder. This case is passed over without a message.
        if (inPending && folders->open(FeedbackFolders::Pending, false) &&
            !folders->readOwnFile(FeedbackFolders::Pending, name, bytes, kMaxTextBytes)) {
            continue; // stays on disk for the next daily pass
        }
        // The order matters: the sending folder is opened only after the pending one, and the move
        // comes last, so a failure at any step leaves the report where it was.
        if (!inPending || !folders->open(FeedbackFolders::Pending, false) ||
            !folders->open(FeedbackFolders::Sending, true) ||
            !folders->move(name, FeedbackFolders::Pending, FeedbackFolders::Sending)) {
            const QString why = folders->why().isEmpty()
                                    ? QStringLiteral("the pending folder is missing or does not hold it")
                                    : folders->why();
            diagLog(DiagCategory::App, QStringLiteral("[feedback] %1 cannot be set aside for sending (%2): it stays "
                                                      "pending for a later pass")
                                           .arg(item.path, why));
            if (item.notify) {
                emit sigNotify(tr("反馈暂未发出"), tr("内容已保存在本机，每天会自动重试。\n原因：%1\n位置：%2")
                                                       .arg(why, feedbackPendingDir()));
            }
            continue;
        }
        const QString text = textToZero(bytes);
        item.sendingPath = folders->path(FeedbackFolders::Sending) + QLatin1Char('/') + name;
        item.folders = folders;
        // Set before the run is started, because startFeedbackRun can fail at once and call
        // OnSubmitDone before it returns. Set afterwards, busy_ would stay true with no run under
        // way, and the queue would stop.
        busy_ = true;
        current_ = item;
        feedbackDiag(QStringLiteral("FEEDBACK submit begin notify=%1 file=%2")
                         .arg(item.notify ? 1 : 0)
                         .arg(QFileInfo(item.path).fileName()));
        // The handlers take a copy of the item, which also keeps its folders open until the run is
        // over.
        startFeedbackRun(
            text, this,
            [this, item](bool ok, const QString &error) { OnSubmitDone(item, ok, error); },
            [this, item] { OnEndedWithProgram(item); }, folders);
    }
}

namespace {

// Puts a report that was on its way back in the pending folder (where a pass
// sends it again), through `folders` (the ones its run held, or fresh ones);
// false when it cannot go there.
bool backToPending(const QString &sending, const std::shared_ptr<FeedbackFolders> &held = nullptr)
{
    // OnSubmitDone and OnEndedWithProgram pass the folders of their run; restoreFeedbackLeftovers
    // has none and gets fresh ones.
    const std::shared_ptr<FeedbackFolders> folders = held ? held : std::make_shared<FeedbackFolders>(feedbackBase());
    if (!folders->open(FeedbackFolders::Sending, false) || !folders->open(FeedbackFolders::Pending, true) ||
        !folders->move(QFileInfo(sending).fileName(), FeedbackFolders::Sending, FeedbackFolders::Pending)) {
        diagLog(DiagCategory::App, QStringLiteral("[feedback] %1 could not go back to the pending folder (%2): it "
                                                  "stays there for the next start")
                                       .arg(sending, folders->why()));
        return false;
    }
    return true;
}

} // namespace

// Ends one report's turn and starts the next. busy_ is cleared first, as the call of Pump at the
// end would otherwise do nothing.
void DVFeedbackQueue::OnSubmitDone(const PendingFeedback &item, bool ok, const QString &error)
{
    busy_ = false;
    current_ = PendingFeedback();
    feedbackDiag(QStringLiteral("FEEDBACK submit done ok=%1 notify=%2 err=%3")
                     .arg(ok ? 1 : 0)
                     .arg(item.notify ? 1 : 0)
                     .arg(error));
    // Without a sending path the report was never set aside, and the original file is the one to
    // deal with.
    const QString onItsWay = item.sendingPath.isEmpty() ? item.path : item.sendingPath;
    if (ok) {
        // Only a reported success deletes a report that was on its way; this is done through the
        // folders of its run.
        if (onItsWay == item.sendingPath && item.folders && item.folders->open(FeedbackFolders::Sending, false)) {
            item.folders->removeOwnFile(FeedbackFolders::Sending, QFileInfo(onItsWay).fileName());
        } else if (onItsWay != item.sendingPath) {
            QFile::remove(onItsWay);
        }
        if (item.notify) {
            emit sigNotify(tr("反馈已提交"), tr("感谢你的反馈，我们已经收到。"));
        }
    } else {
        // Not taken, or no answer (a cut-off run): pending again for the next
        // pass. Should the relay have taken it, it arrives twice, never not at all.
        if (onItsWay != item.path) {
            backToPending(onItsWay, item.folders);
        }
        if (item.notify) {
            emit sigNotify(tr("反馈暂未发出"), tr("内容已保存在本机，每天会自动重试。\n原因：%1\n位置：%2")
                                                   .arg(error, feedbackPendingDir()));
        }
    }
    Pump();
}

void DVFeedbackQueue::OnEndedWithProgram(const PendingFeedback &item)
{
    // The program ends during the run: the report waits in the pending
    // folder for a pass of a later start.
    busy_ = false;
    current_ = PendingFeedback();
    // Reports still waiting in the queue have not been moved yet, so their files are in the
    // pending folder already. Pump is not called, so no new run starts while the program ends.
    queue_.clear();
    if (!item.sendingPath.isEmpty()) {
        backToPending(item.sendingPath, item.folders);
    }
    diagLog(DiagCategory::App, QStringLiteral("[feedback] the program ended during the run for %1: it stays pending")
                                   .arg(QFileInfo(item.path).fileName()));
}

// Cleans up after earlier processes in two steps: cut-off and orphaned files are removed, then
// reports left in the sending folder go back to pending. Returns how many files were removed or
// put back. A missing or refused top folder ends it with 0.
int restoreFeedbackLeftovers()
{
    int handled = 0;
    FeedbackFolders folders(feedbackBase());
    if (!folders.open(FeedbackFolders::Top, false)) {
        logRefusedFolder(QStringLiteral("nothing an earlier run left is handled"), folders.why());
        return 0;
    }
    // Payloads of runs that ended with an earlier process (or were killed
    // with it), and what a write cut off midway left of a payload or report:
    // only what the journal says an earlier run wrote, still that file.
    const QString ownPrefix = QStringLiteral("payload-%1-").arg(QCoreApplication::applicationPid());
    const auto removeLeftover = [&folders, &handled](FeedbackFolders::Which which, const QString &name,
                                                      const QString &why) {
        const platform::LeftoverVerdict done = folders.removeLeftover(which, name);
        logLeftover("feedback", QFile::encodeName(folders.path(which) + QLatin1Char('/') + name).toStdString(), done,
                    why);
        // Files that were kept for whatever reason are logged but not counted.
        handled += done.fate == platform::LeftoverFate::Removed ? 1 : 0;
    };
    for (const QString &payload : folders.ownFiles(FeedbackFolders::Top, QStringLiteral("payload-*.json"))) {
        // A payload of this process may belong to a run under way. The dash at the end of the
        // prefix matters: "payload-42-" does not match payload-420-1.json, which is from another
        // process.
        if (!payload.startsWith(ownPrefix)) {
            removeLeftover(FeedbackFolders::Top, payload,
                           QStringLiteral("the payload of a report's run that ended with an earlier run"));
        }
    }
    for (const QString &temporary : folders.ownFiles(FeedbackFolders::Top, QStringLiteral("payload-*.tmp.*"))) {
        removeLeftover(FeedbackFolders::Top, temporary, QStringLiteral("a payload's write cut off in an earlier run"));
    }
    if (folders.open(FeedbackFolders::Pending, false)) {
        // A cut-off write ends in .tmp and a suffix, so the *.json pattern of listPendingFeedback
        // does not pick it up as a report; it is only cleared away here.
        for (const QString &temporary : folders.ownFiles(FeedbackFolders::Pending, QStringLiteral("*.json.tmp.*"))) {
            removeLeftover(FeedbackFolders::Pending, temporary,
                           QStringLiteral("a report's write cut off in an earlier run"));
        }
    }
    logRefusedFolder(QStringLiteral("the pending folder is not used"), folders.why());
    // Reports whose run nobody saw end: pending again, for the next pass.
    if (!folders.open(FeedbackFolders::Sending, false)) {
        logRefusedFolder(QStringLiteral("no report on its way is looked for"), folders.why());
        return handled;
    }
    const DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
    for (const QString &name : folders.ownFiles(FeedbackFolders::Sending, QStringLiteral("*.json"))) {
        const QString report = folders.path(FeedbackFolders::Sending) + QLatin1Char('/') + name;
        // The report of the run under way is in the same folder and has to stay there until
        // OnSubmitDone deals with it; moved back now, it could be sent a second time.
        if (report != queue.currentSendingPath() && backToPending(report)) {
            ++handled;
            diagLog(DiagCategory::App, QStringLiteral("[feedback] %1 was on its way when an earlier run of the "
                                                      "program ended: it is pending again")
                                           .arg(name));
        }
    }
    return handled;
}
