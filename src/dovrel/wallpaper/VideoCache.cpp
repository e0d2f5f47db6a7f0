#include "dovrel/wallpaper/VideoCache.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/LeftoverLog.h"
#include "dovrel/wallpaper/GlWallpaperLog.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/EntryHold.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/OwnLeftover.h"
#include "platform/fs/Paths.h"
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

const platform::LeftoverMaker kCacheCopyMaker{"a cache copy", "no cache copy"};
const char kPartSuffix[] = ".part.mp4";

// Creates the part file when it does not exist and locks it; -1 otherwise.
// It is noted in the copies journal before it is made and once it is held,
// so that a start removes it should this run be cut off (and nothing else
// under such a name).
int createLockedPart(const QByteArray &part)
{
    struct stat st {};
    if (::lstat(part.constData(), &st) == 0) {
        return -1; // taken: nothing is about to be made
    }
    platform::noteEntryAboutToBeMade(part.toStdString());
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    if (!platform::takeExclusiveHold(fd)) {
        ::close(fd);
        return -1;
    }
    platform::noteMadeEntry(fd, part.toStdString());
    return fd;
}

// Removes a part file left by a job that is gone: old enough, one the
// program made (in any run, as its journal says: still that file) and
// locked by nobody. A part name some other file took stays, and is told.
bool removeAbandonedPart(const QByteArray &part)
{
    struct stat st {};
    if (::lstat(part.constData(), &st) != 0) {
        return false;
    }
    if (QDateTime::currentSecsSinceEpoch() - st.st_mtime < kStalePartSeconds) {
        return false;
    }
    const platform::LeftoverVerdict done =
        platform::removeOwnLeftover(part.toStdString(), platform::NotedBy::AnyRun, kCacheCopyMaker);
    logLeftover("video", part.toStdString(), done,
                QStringLiteral("a cache copy whose job is gone (held by nobody for %1 s)").arg(kStalePartSeconds));
    return done.fate == platform::LeftoverFate::Removed;
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat mine {};
    struct stat named {};
    return ::fstat(fd, &mine) == 0 && ::stat(path.constData(), &named) == 0 && mine.st_dev == named.st_dev &&
           mine.st_ino == named.st_ino;
}

struct VideoCacheJobData {
    QString source;
    QString cache;
    QString part;
    int fd = -1;
    std::shared_ptr<std::atomic<bool>> interrupt; // set when the program quits
};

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
        while (!touchWake.wait_for(lock, kTouchPeriod, [&] { return finished; })) {
            ::futimens(job.fd, nullptr);
        }
    });

    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QString error;
    const QByteArray part = QFile::encodeName(job.part);
    bool ok = transcodeVideoCache(job.source, job.part, &error, job.interrupt.get());
    if (ok) {
        // The copy takes its name only with its data on disk.
        ok = ::fsync(job.fd) == 0 && sameFile(job.fd, part) && ::rename(part.constData(), QFile::encodeName(job.cache).constData()) == 0;
    }
    {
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
    if (!info.exists() || info.size() == 0) {
        return {};
    }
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
    const bool qualifies = static_cast<unsigned>(nativeWidth) > 1920u ||
                           static_cast<unsigned>(nativeHeight) > 1080u || nativeFps > 30.5;
    if (cachePath.isEmpty() || !qualifies) {
        return;
    }
    const QByteArray off = qgetenv("DV_VIDEO_NO_CACHE");
    if (!off.isEmpty()) {
        return;
    }
    // The copy's own folder: no data-folder lookup on the decoding thread.
    const QString folder = QFileInfo(cachePath).absolutePath();
    QDir().mkpath(folder);
    if (!g_markerWritten.exchange(true)) {
        writeMarker(folder);
    }
    startVideoCacheJob(source, cachePath);
    appendGlWallpaperLog(QStringLiteral("video: cache miss, transcode started"));
}

int removeVideoCachePartsOfEarlierRuns(const QString &folder)
{
    const std::string where = QFile::encodeName(folder).toStdString();
    std::vector<std::string> names;
    const int dirFd = platform::openFolderNames(where, names);
    if (dirFd < 0) {
        return 0;
    }
    int removed = 0;
    const std::size_t suffix = sizeof kPartSuffix - 1;
    for (const std::string &name : names) {
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kPartSuffix) != 0) {
            continue;
        }
        const std::string part = platform::joinPath(where, name);
        const platform::LeftoverVerdict done =
            platform::removeOwnLeftoverAt(dirFd, name, part, platform::NotedBy::EarlierRun, kCacheCopyMaker);
        logLeftover("video", part, done,
                    QStringLiteral("a cache copy an earlier run left unfinished (noted in its journal, held by nobody)"));
        removed += done.fate == platform::LeftoverFate::Removed ? 1 : 0;
    }
    ::close(dirFd);
    return removed;
}

void startVideoCachePartSweep()
{
    const QString folder = videoCacheDir();
    QThreadPool::globalInstance()->start([folder] {
        const int removed = removeVideoCachePartsOfEarlierRuns(folder);
        if (removed > 0) {
            appendGlWallpaperLog(QStringLiteral("video: removed %1 unfinished cache copies of an earlier run")
                                     .arg(removed));
        }
    });
}

void startVideoCacheJob(const QString &source, const QString &cachePath)
{
    const QString part = cachePath + QLatin1String(kPartSuffix);
    const QByteArray partName = QFile::encodeName(part);
    int fd = createLockedPart(partName);
    if (fd < 0 && removeAbandonedPart(partName)) {
        fd = createLockedPart(partName);
    }
    if (fd < 0) {
        return;
    }
    {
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
    if (!started) {
        ::unlink(partName.constData());
        ::close(fd);
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        --g_runningJobs;
    }
}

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
    return g_jobsDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_runningJobs == 0; });
}

void resetVideoCacheMarkerForTest()
{
    g_markerWritten.store(false);
}
