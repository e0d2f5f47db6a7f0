#include "dovrel/core/diag/DiagLog.h"

#include "platform/process/ShutdownList.h"
#include "dovrel/core/diag/DiagWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::atomic<DiagClock> g_diagClock{nullptr};

qint64 systemNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool envIs(const char *name, const char *exact, const char *lowerWord)
{
    const QByteArray value = qgetenv(name);
    return value == exact || value.toLower() == lowerWord;
}

// Moves every "*.log" of the folder to "*.log.old" (the previous run's logs).
void keepPreviousRunLogs(const QString &dir)
{
    QDir folder(dir);
    const QStringList logs = folder.entryList({QStringLiteral("*.log")}, QDir::Files);
    for (const QString &name : logs) {
        const QString path = folder.filePath(name);
        const QString old = path + QStringLiteral(".old");
        QFile::remove(old);
        QFile::rename(path, old);
    }
}

// A process that ends without shutdownDiagnostics (a test program, an
// exit() from anywhere) still stops the writer and puts the previous message
// handler back before the globals the writer uses are destroyed.
void stopAtExit()
{
    shutdownDiagnostics();
}

std::atomic<bool> g_exitStopRegistered{false};

// Lines logged before the log started (the start finishes a data-folder move
// before it knows where the log goes): written once it runs.
struct EarlyLines {
    std::mutex mutex;
    std::vector<std::pair<int, QString>> lines;
};
constexpr std::size_t kMaxEarlyLines = 4096;
// Set by the first start of the log: a line after a shutdown is not kept.
std::atomic<bool> g_logStartedOnce{false};

EarlyLines &earlyLines()
{
    static EarlyLines *early = new EarlyLines; // never destroyed, as the state
    return *early;
}

void keepEarly(int category, const QString &text)
{
    EarlyLines &early = earlyLines();
    std::lock_guard<std::mutex> lock(early.mutex);
    if (early.lines.size() < kMaxEarlyLines) {
        early.lines.emplace_back(category, text);
    }
}

std::vector<std::pair<int, QString>> takeEarly()
{
    EarlyLines &early = earlyLines();
    std::lock_guard<std::mutex> lock(early.mutex);
    std::vector<std::pair<int, QString>> out;
    out.swap(early.lines);
    return out;
}
// Whether the writer's stop is in the program's shutdown list.
std::atomic<bool> g_diagListed{false};

} // namespace

namespace diagdetail {

DiagState &diagState()
{
    // Never destroyed: a writer left running at shutdown may still use it.
    static DiagState *state = new DiagState;
    return *state;
}

} // namespace diagdetail

using diagdetail::DiagState;
using diagdetail::diagState;

void setDiagClock(DiagClock clock)
{
    g_diagClock.store(clock);
}

qint64 diagNowMs()
{
    const DiagClock clock = g_diagClock.load();
    return clock ? clock() : systemNowMs();
}

const char *diagLogFileName(int category)
{
    switch (category) {
    case 0: return "interaction.log";
    case 1: return "dialog.log";
    case 2: return "ui.log";
    case 3: return "config.log";
    case 4: return "refresh.log";
    case 5: return "topology.log";
    case 6: return "menu.log";
    case 7: return "desktop-items.log";
    case 8: return "dpi.log";
    case 9: return "app.log";
    default: return "misc.log";
    }
}

QString diagDataRoot()
{
    DiagState &s = diagState();
    QMutexLocker lock(&s.mutex);
    return s.dataRoot;
}

QString diagDir()
{
    DiagState &s = diagState();
    QMutexLocker lock(&s.mutex);
    if (!s.dir.isEmpty()) {
        return s.dir;
    }
    return s.dataRoot.isEmpty() ? QString() : s.dataRoot + QStringLiteral("/diag");
}

void initDiagnostics(const QString &dataRoot)
{
    DiagState &s = diagState();
    if (s.initialised.load()) {
        return;
    }
    g_logStartedOnce.store(true);
    const bool enabled = !envIs("DOVREL_DIAG", "0", "off");
    const bool verbose = envIs("DOVREL_DIAG_VERBOSE", "1", "true");
    {
        QMutexLocker lock(&s.mutex);
        s.dataRoot = QDir::cleanPath(dataRoot);
        s.dir.clear();
        s.verbose = verbose;
    }
    s.enabled.store(enabled);
    if (!enabled || dataRoot.isEmpty()) {
        s.enabled.store(false);
        s.initialised.store(true);
        takeEarly(); // no log to write them to
        return;
    }

    const QString dir = QDir::cleanPath(dataRoot) + QStringLiteral("/diag");
    QDir().mkpath(dir);
    keepPreviousRunLogs(dir);

    diagdetail::DiagWriter *writer = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        s.dir = dir;
        s.stopRequested = false;
        s.flushRequested = false;
        s.flushDone = false;
        s.queue.clear();
        s.rates.clear();
        writer = new diagdetail::DiagWriter(s.generation);
        s.writer = writer;
    }
    if (!g_exitStopRegistered.exchange(true)) {
        std::atexit(&stopAtExit);
    }
    // The program's end stops the writer after the workers, which may log as
    // they end, and before the application goes; the exit handler above is
    // only for a process that leaves by exit() from anywhere.
    if (!g_diagListed.exchange(true)) {
        platform::addShutdownStep(
            "diagnostics writer",
            [](int boundMs) {
                g_diagListed.store(false);
                shutdownDiagnostics(boundMs);
                return true;
            },
            platform::ShutdownPhase::Log);
    }
    writer->setObjectName(QStringLiteral("dv-diag-writer"));
    writer->start(QThread::InheritPriority);
    s.previousHandler.store(qInstallMessageHandler(qtMessageToDiag));
    s.initialised.store(true);

    diagLog(DiagCategory::Ui, QStringLiteral("[ui] diag started dir=%1 verbose=%2")
                                  .arg(QDir::toNativeSeparators(dir))
                                  .arg(verbose ? 1 : 0));
    for (const auto &line : takeEarly()) {
        diagLog(line.first, line.second);
    }
}

void diagLogList(DiagCategory category, const QString &head, const QStringList &items)
{
    constexpr int kPerLine = 40;
    for (int at = 0; at < items.size(); at += kPerLine) {
        diagLog(category, head + items.mid(at, kPerLine).join(QStringLiteral(" | ")));
    }
}

void diagLog(int category, const QString &text)
{
    DiagState &s = diagState();
    if (!s.initialised.load() && !text.isEmpty() && !g_logStartedOnce.load()) {
        keepEarly(category, text);
        return;
    }
    if (!s.enabled.load() || !s.initialised.load() || text.isEmpty()) {
        return;
    }
    const qint64 now = diagNowMs();
    const qint64 second = now / 1000;
    QMutexLocker lock(&s.mutex);
    diagdetail::DiagRateState &rate = s.rates[category];
    if (second != rate.second) {
        if (rate.suppressed >= 1) {
            if (s.queue.size() < diagdetail::kMaxQueuedLines) {
                s.queue.push_back({category, now,
                                   QStringLiteral("[rate] suppressed=%1").arg(rate.suppressed)});
            }
            s.work.wakeOne();
        }
        rate.second = second;
        rate.count = 0;
        rate.suppressed = 0;
    }
    ++rate.count;
    if (rate.count > diagdetail::kMaxLinesPerSecond) {
        ++rate.suppressed;
        return;
    }
    if (s.queue.size() >= diagdetail::kMaxQueuedLines) {
        s.queue.pop_front();
    }
    s.queue.push_back({category, now, text});
    s.work.wakeOne();
}

bool wakeDiagWriter()
{
    DiagState &s = diagState();
    QMutexLocker lock(&s.mutex);
    if (!s.writer) {
        return false;
    }
    s.work.wakeAll();
    return true;
}

void flushDiagLog()
{
    DiagState &s = diagState();
    if (!s.enabled.load() || !s.initialised.load()) {
        return;
    }
    QMutexLocker lock(&s.mutex);
    if (!s.writer) {
        return;
    }
    s.flushRequested = true;
    s.flushDone = false;
    s.work.wakeAll();
    QElapsedTimer timer;
    timer.start();
    while (!s.flushDone && timer.elapsed() < 1000) {
        s.flushed.wait(&s.mutex, 100);
    }
}

void shutdownDiagnostics(int waitMs)
{
    DiagState &s = diagState();
    diagdetail::DiagWriter *writer = nullptr;
    if (s.initialised.load()) {
        QMutexLocker lock(&s.mutex);
        writer = s.writer;
        if (writer) {
            s.stopRequested = true;
            s.work.wakeAll();
        }
    }
    if (writer) {
        const bool stopped = writer->wait(static_cast<unsigned long>(qMax(0, waitMs)));
        {
            QMutexLocker lock(&s.mutex);
            s.writer = nullptr;
            // A writer of an older generation leaves its loop at its next turn,
            // so a later start never shares the queue with it.
            ++s.generation;
            s.work.wakeAll();
        }
        if (stopped) {
            delete writer;
        } else {
            // Still busy (a write that hangs): destroying a running thread
            // would abort the process. It deletes itself once it ends.
            QObject::connect(writer, &QThread::finished, writer, &QObject::deleteLater,
                             Qt::DirectConnection);
            if (writer->isFinished()) {
                writer->deleteLater();
            }
        }
        qInstallMessageHandler(s.previousHandler.exchange(nullptr));
    }
    s.initialised.store(false);
}

void resetDiagnosticsForTest()
{
    shutdownDiagnostics();
    takeEarly();
    g_logStartedOnce.store(false);
}
