/*
 * Appends diagnostic lines to two files, one for host events and one for paint timings. Both go
 * through appendLine, which deletes the file left by an earlier run before the first line and then
 * appends under a shared mutex. Paint times are first summed per tag in memory and reach their
 * file as one averaged line per 60 paints. Those sums and the cached switch are not covered by the
 * mutex on the recording path, so they belong to one thread.
 */
#include "dovrel/desktop/host/HostDiagLog.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"

#include <QDateTime>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

namespace {

struct LogFile {
    const char *name;
    bool started = false; // removed once this run
};

std::mutex g_logMutex;
LogFile g_hostLog{"dovrel_reattach.log"};
LogFile g_paintLog{"dovrel_paint_diag.log"};

QString logPath(const LogFile &file)
{
    return QString::fromStdString(platform::runtimeDir()) + QLatin1Char('/') + QLatin1String(file.name);
}

void appendLine(LogFile &file, const QString &line)
{
    const std::string path = logPath(file).toStdString();
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Checked and set under the lock: otherwise two threads could both see a fresh file, and the
    // second unlink would remove the first one's line.
    if (!file.started) {
        file.started = true;
        ::unlink(path.c_str());
    }
    // Never through a link or into a pipe someone left at the name; one write keeps the line whole.
    platform::appendToFile(path, bytes.toStdString(), 0600);
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

struct PaintStats {
    std::int64_t count = 0;
    std::int64_t totalNs = 0;
    std::int64_t maxNs = 0;
};

std::map<std::string, PaintStats> &paintStats()
{
    static std::map<std::string, PaintStats> stats;
    return stats;
}

int g_paintSwitch = -1; // -1 not read yet

} // namespace

QString hostDiagLogPath()
{
    return logPath(g_hostLog);
}

QString paintDiagLogPath()
{
    return logPath(g_paintLog);
}

void hostDiagLog(const QString &text)
{
    appendLine(g_hostLog, timeStamp() + QStringLiteral("  ") + text);
}

void appendPaintDiagLine(const QString &text)
{
    appendLine(g_paintLog, text);
}

bool isPaintDiagEnabled()
{
    if (g_paintSwitch < 0) {
        const QByteArray value = qgetenv("DOVREL_PAINT_DIAG");
        g_paintSwitch = !value.isEmpty() && value != "0" ? 1 : 0;
    }
    // The environment is read on the first call only, so a later change to the variable has no
    // effect until resetHostDiagForTest.
    return g_paintSwitch == 1;
}

void recordPaintTime(const char *tag, std::int64_t ns)
{
    if (!isPaintDiagEnabled() || !tag || ns < 0) {
        return;
    }
    PaintStats &s = paintStats()[tag];
    ++s.count;
    s.totalNs += ns;
    s.maxNs = qMax(s.maxNs, ns);
    // For 60 paints totalling 90,000,000 ns the line shows avg_ms=1.50. Clearing the sums
    // afterwards makes the average and maximum describe just the latest 60 paints, not the whole
    // run.
    if (s.count % 60 != 0) {
        return;
    }
    appendPaintDiagLine(QStringLiteral("%1 tag=%2 n=%3 avg_ms=%4 max_ms=%5")
                            .arg(timeStamp(), QString::fromUtf8(tag))
                            .arg(s.count)
                            .arg(double(s.totalNs) / double(s.count) / 1e6, 0, 'f', 2)
                            .arg(double(s.maxNs) / 1e6, 0, 'f', 2));
    s = PaintStats();
}

QString describeWindow(platform::ViewHandle window)
{
    return platform::DesktopView::instance()->describeWindow(window);
}

QString describeFocus()
{
    return platform::DesktopView::instance()->describeFocus();
}

QString describeZOrder(QWidget *host)
{
    return platform::DesktopView::instance()->describeZOrder(host);
}

void resetHostDiagForTest()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_hostLog.started = false;
    g_paintLog.started = false;
    g_paintSwitch = -1;
    paintStats().clear();
}
