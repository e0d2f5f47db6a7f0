/*
 * Takes the lines queued in the shared DiagState in whole batches and appends them to one file per
 * category. The state's mutex is held only to swap the queue out and to confirm a flush, so
 * formatting and disk work never hold up a thread that logs. The open files belong to the writer
 * thread alone and need no lock.
 */
#include "dovrel/core/diag/DiagWriter.h"

#include "platform/fs/OwnFolder.h"
#include "platform/fs/SetAside.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diagdetail {

DiagWriter::~DiagWriter() = default;

void DiagWriter::run()
{
    DiagState &s = diagState();
    for (;;) {
        std::deque<DiagEntry> batch;
        bool flush = false;
        QString dir;
        {
            QMutexLocker lock(&s.mutex);
            // A shutdown that gave up waiting has raised the generation; leaving before the swap
            // keeps this writer off the queue and flags of its successor.
            if (s.generation != generation_) {
                break;
            }
            if (s.queue.empty() && !s.stopRequested && !s.flushRequested) {
                // No loop around the wait: a timeout or spurious wake-up just yields an empty
                // batch, which writeBatch ignores.
                s.work.wait(&s.mutex, 250);
                if (s.generation != generation_) {
                    break;
                }
            }
            batch.swap(s.queue);
            flush = s.flushRequested;
            // A stop drains first: with three lines queued, this turn writes them and the next,
            // finding none, leaves.
            if (s.stopRequested && batch.empty() && !flush) {
                break;
            }
            dir = s.dir;
        }
        writeBatch(batch, dir);
        if (flush) {
            // Files are closed before flushDone is set, so the waiting caller finds the taken
            // lines handed to the system.
            closeDiagFiles();
            QMutexLocker lock(&s.mutex);
            s.flushRequested = false;
            s.flushDone = true;
            s.flushed.wakeAll();
        }
    }
    closeDiagFiles();
}

namespace {
std::atomic<DiagBatchHook> g_batchHook{nullptr};
}

void setDiagBatchHookForTest(DiagBatchHook hook)
{
    g_batchHook.store(hook);
}

void DiagWriter::writeBatch(const std::deque<DiagEntry> &batch, const QString &dir)
{
    if (batch.empty()) {
        return;
    }
    if (const DiagBatchHook hook = g_batchHook.load()) {
        hook();
    }
    // One buffer per category gives one write per file and keeps the queue's order within it.
    std::map<int, QByteArray> buffers;
    for (const DiagEntry &entry : batch) {
        QByteArray &buffer = buffers[entry.category];
        buffer += QDateTime::fromMSecsSinceEpoch(entry.timeMs, Qt::UTC)
                      .toLocalTime()
                      .toString(QStringLiteral("HH:mm:ss.zzz"))
                      .toUtf8();
        buffer += ' ';
        buffer += entry.text.toUtf8();
        buffer += '\n';
    }
    for (const auto &item : buffers) {
        writeCategory(item.first, item.second, dir);
    }
}

// Opens a log for appending without ever waiting: a named pipe, a folder or a
// link under the log's name would hold or misdirect the writer, so it is
// moved aside under a numbered name and a fresh log made.
std::unique_ptr<QFile> DiagWriter::openLogFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = platform::openOwnFileForAppend(native.toStdString(), 0666);
    if (fd < 0) {
        struct stat st {};
        std::string movedTo;
        // lstat sees a link itself, not its target. A regular file that would not open stays in
        // place.
        if (::lstat(native.constData(), &st) != 0 || S_ISREG(st.st_mode) ||
            platform::setAsideFile(native.toStdString(), ".corrupt", movedTo) != platform::kOk) {
            return nullptr;
        }
        fd = platform::openOwnFileForAppend(native.toStdString(), 0666);
        if (fd < 0) {
            return nullptr;
        }
    }
    auto file = std::make_unique<QFile>(path);
    // QFile owns the descriptor only once open succeeds; until then it must be closed here.
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

void DiagWriter::writeCategory(int category, const QByteArray &data, const QString &dir)
{
    const QString path = dir + QLatin1Char('/') + QLatin1String(diagLogFileName(category));
    auto it = files_.find(category);
    // An open handle would keep appending to the deleted file, where nobody could read the lines.
    if (it != files_.end() && !QFileInfo::exists(path)) {
        files_.erase(it); // the file vanished (cleaned up): start a new one
        it = files_.end();
    }
    if (it == files_.end()) {
        if (!QFileInfo::exists(dir)) {
            QDir().mkpath(dir); // the folder was cleaned away while we run
        }
        auto file = openLogFile(path);
        if (!file) {
            return; // this batch's lines of the category are lost; retried next batch
        }
        it = files_.emplace(category, std::move(file)).first;
    }
    QFile &file = *it->second;
    file.write(data);
    file.flush();
    if (file.size() > kRotateBytes) {
        // Closes the file before the rename; the old copy goes first because QFile::rename does
        // not overwrite. The next batch opens a fresh log.
        files_.erase(it);
        const QString old = path + QStringLiteral(".old");
        QFile::remove(old);
        QFile::rename(path, old);
    }
}

void DiagWriter::closeDiagFiles()
{
    files_.clear();
}

} // namespace diagdetail
