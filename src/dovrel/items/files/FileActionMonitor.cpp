/*
 * Holds a table from path to the action of the operation creating it, with one recursive mutex
 * around each access. An operation adds a path and marks it once finished; a lookup by path copies
 * the action out. A loop thread runs OnLoop, which drops entries whose time is up, so a path that
 * nobody removes does not stay for good.
 */
#include "dovrel/items/files/FileActionMonitor.h"

#include "platform/process/ShutdownList.h"
#include "platform/Clock.h"

#include <QDir>

namespace {

QString key(const QString &path)
{
    return QDir::cleanPath(path);
}

} // namespace

FileActionMonitor &FileActionMonitor::Instance()
{
    // Never destroyed: its loop thread is stopped by the program's shutdown
    // list before the application goes, never by a destructor at exit.
    static FileActionMonitor *monitor = [] {
        auto *made = new FileActionMonitor;
        platform::addShutdownStep("FileActionMonitor", [made](int) {
            made->loop_.Stop();
            return true;
        });
        return made;
    }();
    return *monitor;
}

FileActionMonitor::FileActionMonitor(TickSource ticks, bool startLoop)
    : ticks_(std::move(ticks)), loop_(this, kPeriodMs)
{
    // loop_ is the last member, so the mutex and table exist before its thread can reach OnLoop.
    if (startLoop) {
        loop_.Start();
    }
}

FileActionMonitor::~FileActionMonitor()
{
    loop_.Stop();
}

std::uint64_t FileActionMonitor::now() const
{
    if (ticks_) {
        return ticks_();
    }
    return static_cast<std::uint64_t>(platform::monotonicMs());
}

void FileActionMonitor::Add(const QString &path, const FileActionInfo &action)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Entry entry;
    entry.action = action;
    entry.createTick = now();
    // Replaces an entry already there for the path, which restarts its life and drops its mark.
    actions_.insert(key(path), entry);
}

void FileActionMonitor::Mark(const QString &path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = actions_.find(key(path));
    if (it != actions_.end()) {
        it->markTick = now();
        if (it->markTick == 0) {
            it->markTick = 1; // 0 means "not marked"
        }
    }
}

bool FileActionMonitor::Query(const QString &path, FileActionInfo &out) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = actions_.constFind(key(path));
    if (it == actions_.constEnd()) {
        return false;
    }
    out = it->action;
    return true;
}

void FileActionMonitor::Remove(const QString &path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    actions_.remove(key(path));
}

int FileActionMonitor::RemoveReceiver(const IFileChangeEvent *receiver)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int dropped = 0;
    for (auto it = actions_.begin(); it != actions_.end();) {
        // Compares the stored pointer, not liveReceiver(), so a view already being destroyed still
        // matches. Null drops the entries that have no receiver.
        if (it.value().action.receiver() == receiver) {
            it = actions_.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

void FileActionMonitor::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    actions_.clear();
}

int FileActionMonitor::Count() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return actions_.size();
}

bool FileActionMonitor::OnLoop(void *, unsigned)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::uint64_t t = now(); // under the lock: no tick in the table is later
    for (auto it = actions_.begin(); it != actions_.end();) {
        // The t > tick test keeps the unsigned difference from wrapping. Marked at 1000, an entry
        // has age 3000 in a pass at 4000, which is not above the limit, so it goes in the pass at
        // 7000.
        const bool markedLongAgo = it->markTick != 0 && t > it->markTick && t - it->markTick > kMarkedLifeMs;
        const bool announcedLongAgo = t > it->createTick && t - it->createTick > kUnmarkedLifeMs;
        it = (markedLongAgo || announcedLongAgo) ? actions_.erase(it) : std::next(it);
    }
    return true;
}
