#pragma once
// The process-wide store of desktop item icons. Keyed by item key (the path,
// or the name of an item without a path); each entry keeps the images last
// extracted with the file's modification time and size, so that a changed
// file misses. Extraction runs on the cache's worker on request, and once for
// every desktop item shortly after the loop is started. One listener hears
// about changed icons; it is called on the cache's threads.
//
// The table is bounded: past its capacity the least recently used entries
// are dropped (a dropped entry only costs a new extraction).
//
// Image functions run on any thread. Icon functions (GetCachedIcon, GetIcon)
// make pixmaps and so answer only on the GUI thread (false elsewhere).
#include "dovrel/core/base/BaseTask.h"
#include "dovrel/core/base/KQueueThread.h"
#include "dovrel/core/base/KSimpleLoopThread.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

struct UpdateIconTask : BaseTask {
    explicit UpdateIconTask(const QString &p) : BaseTask(kUpdateIconTask), path(p) {}
    QString path;
};

struct IconRefreshAllTask : BaseTask {
    explicit IconRefreshAllTask(const QStringList &p) : BaseTask(kIconRefreshAllTask), paths(p) {}
    QStringList paths;
};

struct IconCacheEntry {
    QList<QImage> images;
    int version = 0;
    QIcon icon;
    int iconVersion = -1;
    QString path;
    QString name;
    std::int64_t modified = 0; // ms since 1970; 0 without a file
    std::int64_t size = -1;    // -1 without a file
    std::uint64_t serial = 0;  // tells a re-created entry from the one it replaced
    std::list<QString>::iterator lruPosition;
};

class DVIconCache : public dvbase::KSimpleLoopThread::Delegate, public dvbase::KQueueThread<BaseTask>::Delegate {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The icon of `path` changed, or, with `all` and an empty path, any icon may have.
        virtual void OnIconChanged(const QString &path, bool all) = 0;
    };

    static constexpr int kLoopIntervalMs = 3000;
    static constexpr int kDefaultCapacity = 4096;

    static DVIconCache &instance();

    // A cache of its own (the process-wide one uses the defaults). Starts the worker.
    explicit DVIconCache(int loopIntervalMs = kLoopIntervalMs, int capacity = kDefaultCapacity);
    ~DVIconCache() override;
    DVIconCache(const DVIconCache &) = delete;
    DVIconCache &operator=(const DVIconCache &) = delete;

    void SetListener(Listener *listener);
    // Clears the listener when it is `listener`. Waits for a call to it in
    // progress; once this returns it is never called again. Owners call it
    // before they are destroyed.
    void RemoveListener(Listener *listener);
    // Starts the loop thread; does nothing once stopped.
    void StartLoop();
    bool IsReady() const { return ready_; }

    // Ends the worker and the loop thread for good (the destructor does it
    // too): a full refresh in progress stops after the item at hand, queued
    // tasks are dropped and the listener is not called any more. Not from the
    // cache's own threads. The process-wide cache is never destroyed: its stop
    // is in the program's shutdown list, which main and the test programs'
    // mains run before the application object goes away.
    void Stop();
    // Stop of the process-wide cache when it exists (never creates it).
    static void StopInstance();

    bool GetCachedIcon(const QString &path, const QString &name, QIcon &out);
    bool GetIcon(const QString &path, const QString &name, QIcon &out);
    bool LoadImages(const QString &path, const QString &name, QList<QImage> &out);
    bool GetCachedImages(const QString &path, const QString &name, QList<QImage> &out);
    // True when the key had an entry already.
    bool StoreImages(const QList<QImage> &images, const QString &path, const QString &name);

    void PostUpdateIcon(const QString &path);
    void PostRefreshAll(const QStringList &paths);

    void HandleTask(void *context, BaseTask *task) override;
    bool OnLoop(void *context, unsigned iteration) override;

    void RefreshAll(const QStringList &paths);
    void RefreshAllFromSystem(const QStringList &paths);

    int Capacity() const { return capacity_; }
    int EntryCount() const;
    bool HasEntry(const QString &key) const;

private:
    void notify(const QString &path, bool all);
    void touch(IconCacheEntry &entry, const QString &key);

    const int capacity_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stopping_{false};

    std::recursive_mutex listenerMutex_;
    Listener *listener_ = nullptr;

    mutable std::recursive_mutex tableMutex_;
    QHash<QString, IconCacheEntry> table_;
    std::list<QString> lru_; // most recently used first
    std::uint64_t nextSerial_ = 1;

    std::unique_ptr<dvbase::KSimpleLoopThread> loop_;
    std::unique_ptr<dvbase::KQueueThread<BaseTask>> worker_;
};

// Whether images extracted for `path` may be kept: not for a file that is
// missing, empty or being written, nor for a shortcut whose target is gone.
bool isIconCacheable(const QString &path);

// The 256-pixel picture of a path (an image file's own picture, else its
// icon) made opaque, with every pixel of the top-left pixel's colour cleared.
bool loadFactoryImages(const QString &path, QList<QImage> &out);
