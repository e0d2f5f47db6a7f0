/*
 * Measures the program's data folder and clears the caches in it. A folder counts as cache when it
 * is on a fixed list or holds a marker file, and certain diagnostic files directly in the root
 * count too. Measure walks the whole tree once to add up sizes; Clear empties the fixed folders,
 * then the marked ones, then the diagnostic files. Both work on a root from dataRoot, stay out of
 * links, and stop early through a Stopper on cancel or when the time is spent.
 */
#include "dovrel/clean/StorageStats.h"

#include "dovrel/clean/CleanEngine.h"
#include "dovrel/clean/CleanPaths.h"
#include "dovrel/core/base/FileUtil.h"
#include "platform/fs/FsProbe.h"
#include "platform/fs/GuardedDelete.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"
#include "shared/update/settings/UpdateState.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace storage_stats {

const char kCacheMarkerName[] = ".dvcache";

namespace {

using platform::fsprobe::EntryInfo;
using platform::fsprobe::Kind;

// Bounds the recursion. Below this depth a measurement is called incomplete, and clearing counts
// the folder as skipped.
constexpr int kMaxStatsDepth = 64;
constexpr std::uint64_t kStatsCheckEvery = 256;

// The order matters: Clear drops the last two entries while an update is under way, so the staging
// and backup folders must stay at the end.
const char *const kFixedCache[] = {"news", "weather", "Dump", "diag", "Update/logs", "Update/staging", "Update/backup"};
// A marker found in one of these folders has no effect, neither when measuring nor when clearing.
const char *const kKept[] = {"data", "Modules", "themes", "Glimra"};
// Searched for markers: everything but these (and the kept folders).
const char *const kNotSearched[] = {"news", "weather", "Dump", "diag", "Update"};

// A folder that vanished, or was replaced by a file, since its parent was listed has nothing left
// to read and is not a failure.
bool listingMissing(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

std::string join(const std::string &folder, const char *name)
{
    // Root "/" already ends in a slash; joining it plainly would give "//news".
    return folder == "/" ? "/" + std::string(name) : folder + '/' + name;
}

// The data folder in its normalized form; a link to a folder is followed once.
std::string dataRoot(const QString &dataFolder)
{
    std::string d = QFile::encodeName(dvclean::normalizePath(dataFolder)).toStdString();
    struct stat st;
    if (!d.empty() && ::lstat(d.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Given a null buffer, realpath allocates the result and the caller frees it. When it
        // fails, as for a link to nowhere, the path stays as it was.
        if (char *real = ::realpath(d.c_str(), nullptr)) {
            d = real;
            std::free(real);
        }
    }
    return d;
}

bool insideAny(const std::string &path, const std::string &root, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (platform::pathIsSameOrInside(path, join(root, names[i]))) {
            return true;
        }
    }
    return false;
}

// Only a regular file counts as a marker; a link or a folder of that name does not.
bool holdsMarker(const std::string &folder)
{
    struct stat st;
    return ::lstat(join(folder, kCacheMarkerName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The stop rule shared by both walks: cancel, or the budget spent.
class Stopper {
public:
    // The clock starts with the object, so the budget covers the whole run and not a single
    // folder.
    Stopper(const CancelToken *cancel, int budgetMs)
        : cancel_(cancel)
        , budgetMs_(budgetMs)
        , start_(std::chrono::steady_clock::now())
    {
    }

    // Once stopped it stays stopped, so every level of a recursion gets the same answer while it
    // unwinds. Cancel is tested before the time, so a cancelled run is not reported as timed out.
    // A budget of 0 or less sets no time limit.
    bool check()
    {
        if (stopped_) {
            return true;
        }
        if (cancel_ && cancel_->cancel.load(std::memory_order_relaxed)) {
            stopped_ = true;
        } else if (budgetMs_ > 0
                   && std::chrono::steady_clock::now() - start_ >= std::chrono::milliseconds(budgetMs_)) {
            stopped_ = timedOut_ = true;
        }
        return stopped_;
    }

    // The check made at every 256th entry of the whole call.
    bool countEntry() { return ++entries_ % kStatsCheckEvery == 0 && check(); }

    bool stopped() const { return stopped_; }
    bool timedOut() const { return timedOut_; }

private:
    const CancelToken *cancel_;
    int budgetMs_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t entries_ = 0;
    bool stopped_ = false;
    bool timedOut_ = false;
};

class Measure {
public:
    Measure(const std::string &root, const CancelToken *cancel, int budgetMs)
        : root_(root)
        , stop_(cancel, budgetMs)
    {
    }

    AppDataStats run()
    {
        // Starts as true and is only ever taken back, so one unreadable or too deep folder
        // anywhere marks the whole result.
        stats_.complete = true;
        walk(root_, 0, false);
        if (stop_.stopped()) {
            stats_.complete = false;
        }
        stats_.timed_out = stop_.timedOut();
        return stats_;
    }

private:
    void walk(const std::string &folder, int depth, bool inCache)
    {
        if (stop_.check()) {
            return;
        }
        if (depth > kMaxStatsDepth) {
            stats_.complete = false;
            return;
        }
        // The cache state passes down to all subfolders, so a marker covers its whole tree. The
        // root is left out by the depth test, since a marker there would declare all data to be
        // cache.
        const bool cache = inCache
                           || (depth > 0 && !insideAny(folder, root_, kKept, std::size(kKept)) && holdsMarker(folder));
        const int err = platform::fsprobe::listFolder(folder, [&](const char *name, const EntryInfo &info) {
            if (stop_.countEntry()) {
                return false;
            }
            // Not entered and not counted, as its content lives elsewhere. Returning true goes on
            // to the next entry; false ends the listing.
            if (info.isReparse()) {
                return true;
            }
            const std::string path = join(folder, name);
            if (info.kind == Kind::Dir) {
                walk(path, depth + 1, cache);
                return !stop_.stopped();
            }
            const auto size = static_cast<std::int64_t>(info.size);
            // Added before the marker test: the marker is part of the total but not of the cache,
            // because clearing leaves it in place.
            stats_.total_bytes += size;
            if (std::strcmp(name, kCacheMarkerName) == 0) {
                return true;
            }
            // A file is cache by its marked folder, by a fixed folder, or as a diagnostic file
            // directly in the root. "Update/logs/a.txt" counts through the second; a file directly
            // in "Update" does not.
            if (cache || insideAny(path, root_, kFixedCache, std::size(kFixedCache))
                || (depth == 0 && isDiagnosticFile(QFile::decodeName(name)))) {
                stats_.cache_bytes += size;
                ++stats_.cache_files;
            }
            return true;
        });
        if (err != 0 && !listingMissing(err)) {
            stats_.complete = false;
        }
    }

    std::string root_;
    Stopper stop_;
    AppDataStats stats_;
};

class Clear {
public:
    // The deleter is built on the same root as the walks, and every removal in this class goes
    // through it.
    Clear(const std::string &root, const CancelToken *cancel, int budgetMs)
        : root_(root)
        , stop_(cancel, budgetMs)
        , deleter_(root)
    {
    }

    AppCacheClearResult run()
    {
        // Either sign is enough: the updater's process is running, or its record does not read as
        // idle.
        result_.update_busy = dvclean::isAnyProcessRunning(
                                  {QString::fromStdString(platform::programFileName(platform::Program::Updater))})
                              || !isUpdateIdle(QFile::decodeName(root_.c_str()));
        // While busy, 7 - 2 = 5 entries are cleared, "news" up to "Update/logs"; an update may
        // still need the other two.
        const size_t fixedCount = result_.update_busy ? std::size(kFixedCache) - 2 : std::size(kFixedCache);
        for (size_t i = 0; i < fixedCount && !stop_.stopped(); ++i) {
            clearFolder(join(root_, kFixedCache[i]));
        }
        if (!stop_.stopped()) {
            // The marked folders are all collected before the first is emptied, so the search does
            // not run through a tree that is being changed.
            std::vector<std::string> marked;
            collectMarked(root_, 0, marked);
            for (const std::string &folder : marked) {
                if (stop_.stopped()) {
                    break;
                }
                clearFolder(folder);
            }
        }
        if (!stop_.stopped()) {
            deleteDiagnosticFiles();
        }
        result_.timed_out = stop_.timedOut();
        return result_;
    }

private:
    // Empties the folder but keeps it. One that cannot be probed, usually because it does not
    // exist, is passed over without being counted; a link or a file in its place counts as
    // skipped.
    void clearFolder(const std::string &folder)
    {
        if (stop_.check()) {
            return;
        }
        EntryInfo info;
        if (platform::fsprobe::probePath(folder, info) != 0) {
            return;
        }
        if (info.isReparse() || info.kind != Kind::Dir) {
            ++result_.skipped;
            return;
        }
        clearContents(folder, 0);
    }

    void collectMarked(const std::string &folder, int depth, std::vector<std::string> &out)
    {
        if (stop_.check() || depth > kMaxStatsDepth) {
            return;
        }
        std::vector<std::string> subfolders;
        platform::fsprobe::listFolder(folder, [&](const char *name, const EntryInfo &info) {
            if (stop_.countEntry()) {
                return false;
            }
            if (info.kind == Kind::Dir && !info.isReparse()) {
                subfolders.push_back(join(folder, name));
            }
            return true;
        });
        for (const std::string &sub : subfolders) {
            if (stop_.stopped()) {
                return;
            }
            // The fixed folders have had their turn already, and shutting out all of "Update"
            // keeps a marker in there from getting round the busy rule.
            if (insideAny(sub, root_, kKept, std::size(kKept))
                || insideAny(sub, root_, kNotSearched, std::size(kNotSearched))) {
                continue;
            }
            // The search ends at a marked folder, since clearContents takes everything below it
            // anyway. Only the topmost marker on a branch is collected.
            if (holdsMarker(sub)) {
                out.push_back(sub);
            } else {
                collectMarked(sub, depth + 1, out);
            }
        }
    }

    // Files go while the folder is being listed, subfolders only after the listing has ended and
    // after their own content, so that each is empty when its turn comes.
    void clearContents(const std::string &folder, int depth)
    {
        if (stop_.check()) {
            return;
        }
        if (depth > kMaxStatsDepth) {
            ++result_.skipped;
            return;
        }
        std::vector<std::string> subfolders;
        const int err = platform::fsprobe::listFolder(folder, [&](const char *name, const EntryInfo &info) {
            if (stop_.countEntry()) {
                return false;
            }
            // The marker is kept at every level, so the folder is still known as cache next time.
            // A subfolder with a marker of its own is therefore not empty and remains.
            if (std::strcmp(name, kCacheMarkerName) == 0) {
                return true;
            }
            if (info.isReparse()) {
                ++result_.skipped;
            } else if (info.kind == Kind::Dir) {
                subfolders.push_back(join(folder, name));
            } else {
                deleteFile(join(folder, name), info.size);
            }
            return true;
        });
        if (err != 0 && !listingMissing(err)) {
            ++result_.skipped;
        }
        for (const std::string &sub : subfolders) {
            if (stop_.stopped()) {
                return;
            }
            clearContents(sub, depth + 1);
            // A stop may have left this subfolder half full, so its removal is not tried.
            if (stop_.stopped()) {
                return;
            }
            deleter_.remove(sub); // only an emptied folder goes
        }
    }

    // Looks at the root's own entries only, which matches the depth 0 test in Measure, so what is
    // measured is also what is removed.
    void deleteDiagnosticFiles()
    {
        const int err = platform::fsprobe::listFolder(root_, [&](const char *name, const EntryInfo &info) {
            if (info.kind != Kind::Dir && !info.isReparse() && isDiagnosticFile(QFile::decodeName(name))) {
                deleteFile(join(root_, name), info.size);
            }
            return true;
        });
        if (err != 0 && !listingMissing(err)) {
            ++result_.skipped;
        }
    }

    // The size comes from the listing, as it cannot be asked for after the removal. A file that is
    // already gone counts neither as removed nor as skipped.
    void deleteFile(const std::string &path, std::uint64_t size)
    {
        const platform::DeleteOutcome out = deleter_.remove(path);
        if (out.deleted) {
            result_.removed_bytes += static_cast<std::int64_t>(size);
            ++result_.removed_files;
        } else if (out.status != platform::DeleteStatus::NotFound) {
            ++result_.skipped;
        }
    }

    std::string root_;
    Stopper stop_;
    platform::GuardedDeleter deleter_;
    AppCacheClearResult result_;
};

} // namespace

// A missing folder or an empty path is a complete answer of zero, while a folder that cannot be
// probed gives zero marked as incomplete.
AppDataStats measureAppData(const QString &dataFolder, const CancelToken *cancel, int budgetMs)
{
    AppDataStats zero;
    const std::string root = dataRoot(dataFolder);
    if (root.empty()) {
        zero.complete = true;
        return zero;
    }
    EntryInfo info;
    if (const int err = platform::fsprobe::probePath(root, info)) {
        zero.complete = listingMissing(err);
        return zero;
    }
    if (info.kind != Kind::Dir) {
        return zero;
    }
    return Measure(root, cancel, budgetMs).run();
}

AppCacheClearResult clearAppCaches(const QString &dataFolder, const CancelToken *cancel, int budgetMs)
{
    const std::string root = dataRoot(dataFolder);
    if (root.empty()) {
        return AppCacheClearResult();
    }
    return Clear(root, cancel, budgetMs).run();
}

// May be called again for the same folder: a marker already there is left as it is and reported as
// success, and missing parent folders are created.
bool writeCacheMarker(const QString &folder)
{
    const QString path = folder.trimmed();
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return false;
    }
    const std::string marker = join(QFile::encodeName(dvclean::normalizePath(path)).toStdString(), kCacheMarkerName);
    struct stat st;
    if (::lstat(marker.c_str(), &st) == 0) {
        return !S_ISDIR(st.st_mode);
    }
    // A dot name is hidden on this platform; nothing more to set.
    QFile file(QFile::decodeName(marker.c_str()));
    // NewOnly makes the open fail if the file has appeared since the test above, so existing
    // content is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    // The text is 13 bytes with its line end. The flush brings out errors, such as a full disk,
    // that the buffered write alone would hide.
    return file.write("dovrel cache\n") == 13 && file.flush();
}

bool isUpdateIdle(const QString &dataFolder)
{
    // The updater's own reader of its record decides: what it would not read
    // as idle is an update whose folders are kept.
    const QString work = dvclean::normalizePath(dataFolder) + QStringLiteral("/Update");
    return update_engine::updateWorkIdle(QFile::encodeName(work).toStdString());
}

} // namespace storage_stats
