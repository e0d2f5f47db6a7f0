/*
 * Keeps transcoded copies of wallpaper videos in a cache folder, each named after its source's
 * path, size and time. A request that passes the size and rate check starts a job, which claims a
 * part file by creating and locking it, transcodes into it on its own thread and renames it once
 * the data is on disk. The lock on the open descriptor tells a running job from one that is gone,
 * both when a new job finds the name taken and when the sweep clears leftovers. g_runningJobs
 * counts the jobs for those who wait.
 */
#include "dovrel/wallpaper/VideoCache.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/wallpaper/GlWallpaperLog.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/EntryHold.h"
#include "platform/video/VideoTranscoder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// A living job touches its part file every kTouchPeriod, so about thirty touches in a row must be
// missing before a part counts as stale.
constexpr qint64 kStalePartSeconds = 1800;
constexpr auto kTouchPeriod = std::chrono::seconds(60);

std::atomic<VideoCacheMarkerWriter> g_markerWriter{nullptr};
std::atomic<bool> g_markerWritten{false};

std::mutex g_jobsMutex;
std::condition_variable g_jobsDone;
int g_runningJobs = 0; // guarded by g_jobsMutex

bool writeMarker(const QString &folder)
{
    // Without a writer (main installs the storage statistics' one) no marker is kept.
    const VideoCacheMarkerWriter writer = g_markerWriter.load();
    return writer && writer(folder);
}

// Creates the part file when it does not exist and locks it; -1 otherwise.
int createLockedPart(const QByteArray &part)
{
    // O_EXCL makes the creation itself the claim: of two jobs for one copy, in this process or
    // another, the second finds the name taken and gets -1.
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    if (!platform::takeExclusiveHold(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sameFile(int fd, const QByteArray &path);

// Opens a part file for a look at its lock: a regular file only, never
// through a link, never waiting, and writable where it may be (where an
// exclusive lock needs a writable descriptor, as on NFS, a read-only one
// would never tell). -1 otherwise.
int openPartForLook(const QByteArray &part)
{
    const int fd = platform::openForHoldLook(AT_FDCWD, part.toStdString(), false);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes a part file left by a job that is gone: old enough and locked by nobody.
bool removeAbandonedPart(const QByteArray &part)
{
    struct stat st {};
    if (::stat(part.constData(), &st) != 0) {
        return false;
    }
    // Age is tested before the lock because a part created a moment ago may not carry its lock
    // yet.
    if (QDateTime::currentSecsSinceEpoch() - st.st_mtime < kStalePartSeconds) {
        return false;
    }
    // A pipe, a folder or a link under a part's name is never ours to lock.
    const int fd = openPartForLook(part);
    if (fd < 0) {
        return false;
    }
    // The name may have passed to another job's new file since the open, so it is unlinked only
    // while it still leads to the file whose lock was looked at.
    const bool free = platform::lookAtHold(fd, false) == platform::HoldLook::Free && sameFile(fd, part);
    if (free) {
        ::unlink(part.constData());
    }
    ::close(fd);
    return free;
}

// Device and inode number together identify a file whatever its name; a name that is gone counts
// as a different file.
bool sameFile(int fd, const QByteArray &path)
{
    struct stat mine {};
    struct stat named {};
    return ::fstat(fd, &mine) == 0 && ::stat(path.constData(), &named) == 0 && mine.st_dev == named.st_dev &&
           mine.st_ino == named.st_ino;
}

// Copied into the job's thread. A copy duplicates only the number in fd, not the descriptor, so
// runVideoCacheJob closes it exactly once; interrupt is shared with the quit callback, which may
// still hold it after the job has ended.
struct VideoCacheJobData {
    QString source;
    QString cache;
    QString part;
    int fd = -1;
    std::shared_ptr<std::atomic<bool>> interrupt; // set when the program quits
};

// Lowers its own priority first: given a thread id, Linux applies the nice value to that thread
// alone, and threads it starts afterwards inherit it. Then it fills the part file and either
// renames it to the cache name or removes it.
void runVideoCacheJob(const VideoCacheJobData &job)
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    startMediaFoundation();

    // Keeps the part file young while the job runs.
    std::mutex touchMutex;
    std::condition_variable touchWake;
    bool finished = false;
    std::thread toucher([&] {
        std::unique_lock<std::mutex> lock(touchMutex);
        // wait_for answers false after each full minute, which touches the file, and true once
        // finished is set; the predicate keeps a spurious wake-up from counting as either.
        while (!touchWake.wait_for(lock, kTouchPeriod, [&] { return finished; })) {
            ::futimens(job.fd, nullptr);
        }
    });

    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QString error;
    const QByteArray part = QFile::encodeName(job.part);
    bool ok = transcodeVideoCache(job.source, job.part, &error, job.interrupt.get());
    // The chain fixes the order: sync, check the name, rename. Part and copy share a folder, so
    // the rename swaps the name in one step and no reader meets a half-written copy; a failure at
    // any step leads to the cleanup below.
    if (ok) {
        // The copy takes its name only with its data on disk.
        ok = ::fsync(job.fd) == 0 && sameFile(job.fd, part) && ::rename(part.constData(), QFile::encodeName(job.cache).constData()) == 0;
    }
    {
        // Set under the mutex so the wake-up cannot fall between the toucher's test and its wait.
        // The join must come before job.fd is closed and the locals end, since the toucher uses
        // both.
        std::lock_guard<std::mutex> lock(touchMutex);
        finished = true;
    }
    touchWake.notify_all();
    toucher.join();

    if (ok) {
        appendGlWallpaperLog(QStringLiteral("video: cache built in %1ms -> %2")
                                 .arg(QDateTime::currentMSecsSinceEpoch() - start)
                                 .arg(job.cache));
    } else {
        // Should the name lead to another file by now, that file is not this job's to remove.
        if (sameFile(job.fd, part)) {
            ::unlink(part.constData());
        }
        appendGlWallpaperLog(QStringLiteral("video: cache failed: %1").arg(error));
    }
    ::close(job.fd);
}

} // namespace

QString videoCacheDir()
{
    return dataRoot() + QStringLiteral("/cache/wallpaper");
}

QString videoCachePath(const QString &source)
{
    if (source.isEmpty()) {
        return {};
    }
    const QFileInfo info(source);
    // An empty path is the answer for a missing or empty source, and requestVideoCache turns it
    // away.
    if (!info.exists() || info.size() == 0) {
        return {};
    }
    // A changed size or time gives another hash, so an edited video never meets its outdated copy;
    // the canonical path lets links to one file share a copy.
    const QString identity = QStringLiteral("%1|%2|%3")
                                 .arg(info.canonicalFilePath())
                                 .arg(info.size())
                                 .arg(info.lastModified().toMSecsSinceEpoch());
    const QByteArray hash = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex();
    return videoCacheDir() + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".mp4");
}

void requestVideoCache(const QString &source, const QString &cachePath, int nativeWidth, int nativeHeight,
                       double nativeFps)
{
    // One excess is enough: 2560x1080 at 30 fps qualifies, 1920x1080 at 30 does not. The half
    // frame of slack keeps streams measured slightly above 30 out.
    const bool qualifies = static_cast<unsigned>(nativeWidth) > 1920u ||
                           static_cast<unsigned>(nativeHeight) > 1080u || nativeFps > 30.5;
    if (cachePath.isEmpty() || !qualifies) {
        return;
    }
    const QByteArray off = qgetenv("DV_VIDEO_NO_CACHE");
    // Whatever the variable holds switches the cache off, "0" included.
    if (!off.isEmpty()) {
        return;
    }
    // The copy's own folder: no data-folder lookup on the decoding thread.
    const QString folder = QFileInfo(cachePath).absolutePath();
    QDir().mkpath(folder);
    // exchange lets only the first qualifying request write the marker; later ones skip it,
    // whatever folder they name.
    if (!g_markerWritten.exchange(true)) {
        writeMarker(folder);
    }
    startVideoCacheJob(source, cachePath);
    appendGlWallpaperLog(QStringLiteral("video: cache miss, transcode started"));
}

// Unlike removeAbandonedPart this asks no minimum age: a part last written before beforeMs goes if
// nobody holds it. Answers how many were removed.
int removeVideoCachePartsOfEarlierRuns(const QString &folder, qint64 beforeMs)
{
    int removed = 0;
    const QStringList parts = QDir(folder).entryList({QStringLiteral("*.part.mp4")}, QDir::Files | QDir::Hidden);
    for (const QString &name : parts) {
        const QByteArray part = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat st {};
        // lstat judges a link itself, so links are skipped. The time is brought to milliseconds:
        // 12 s and 345678901 ns give 12345.
        if (::lstat(part.constData(), &st) != 0 || !S_ISREG(st.st_mode) || qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000 >= beforeMs) {
            continue;
        }
        const int fd = openPartForLook(part);
        if (fd < 0) {
            continue;
        }
        if (platform::lookAtHold(fd, false) == platform::HoldLook::Free && sameFile(fd, part) &&
            ::unlink(part.constData()) == 0) {
            ++removed;
            diagLog(DiagCategory::App, QStringLiteral("[video] removed %1: a cache copy an earlier run left "
                                                      "unfinished (held by nobody, written before this start)")
                                           .arg(QFile::decodeName(part)));
        }
        ::close(fd);
    }
    return removed;
}

void startVideoCachePartSweep()
{
    const QString folder = videoCacheDir();
    // Taken here rather than inside the task, so parts created while the task waits for a pool
    // thread count as newer and are left alone.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QThreadPool::globalInstance()->start([folder, now] {
        const int removed = removeVideoCachePartsOfEarlierRuns(folder, now);
        if (removed > 0) {
            appendGlWallpaperLog(QStringLiteral("video: removed %1 unfinished cache copies of an earlier run")
                                     .arg(removed));
        }
    });
}

void startVideoCacheJob(const QString &source, const QString &cachePath)
{
    const QString part = cachePath + QStringLiteral(".part.mp4");
    const QByteArray partName = QFile::encodeName(part);
    int fd = createLockedPart(partName);
    // A leftover is cleared and the claim tried once more; the second creation can still lose to
    // another process that got in between.
    if (fd < 0 && removeAbandonedPart(partName)) {
        fd = createLockedPart(partName);
    }
    if (fd < 0) {
        return;
    }
    {
        // Counted before the thread exists, so a waiter cannot see zero while a job is about to
        // run, and the job's decrement finds its increment.
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        ++g_runningJobs;
    }
    VideoCacheJobData job{source, cachePath, part, fd, std::make_shared<std::atomic<bool>>(false)};
    const auto interrupt = job.interrupt;
    // Quitting interrupts the copy (its part file is removed) and joins the job.
    const bool started = dvbase::startProgramThread(
        [job] {
            runVideoCacheJob(job);
            {
                std::lock_guard<std::mutex> lock(g_jobsMutex);
                --g_runningJobs;
            }
            g_jobsDone.notify_all();
        },
        [interrupt] { interrupt->store(true); });
    // The job never ran, so its cleanup is done here: the part file, the descriptor and the count.
    if (!started) {
        ::unlink(partName.constData());
        ::close(fd);
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        --g_runningJobs;
    }
}

// error may be null; otherwise it is overwritten on success as well.
bool transcodeVideoCache(const QString &source, const QString &target, QString *error,
                         const std::atomic<bool> *interrupt)
{
    std::string why;
    const bool ok = platform::transcodeVideo(QFile::encodeName(source).toStdString(),
                                             QFile::encodeName(target).toStdString(),
                                             platform::VideoTranscodeOptions(), interrupt, why);
    if (error) {
        *error = QString::fromStdString(why);
    }
    return ok;
}

void setVideoCacheMarkerWriter(VideoCacheMarkerWriter writer)
{
    g_markerWriter.store(writer);
}

bool waitForVideoCacheJobsForTest(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_jobsMutex);
    // The predicate is tested before waiting, so with no job running this answers true at once;
    // false means jobs were still running at the timeout.
    return g_jobsDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_runningJobs == 0; });
}

void resetVideoCacheMarkerForTest()
{
    g_markerWritten.store(false);
}
