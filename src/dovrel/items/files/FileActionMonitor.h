#pragma once
// A short-lived, process-wide record of the paths the program's own file
// operations are about to create, each with where the user dropped or pasted
// it. The desktop layer looks a newly reported path up here before placing it.
// An entry lives until it is removed, or 3 to 6 s after it was marked
// finished, or about 30 s after it was announced. Thread-safe.
#include "dovrel/core/base/KSimpleLoopThread.h"
#include "dovrel/items/files/FileActionInfo.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

class FileActionMonitor : public dvbase::KSimpleLoopThread::Delegate {
public:
    static constexpr int kPeriodMs = 3000;
    static constexpr std::uint64_t kMarkedLifeMs = 3000;
    static constexpr std::uint64_t kUnmarkedLifeMs = 30000;

    // The process-wide monitor (built on first use, its expiry loop started).
    static FileActionMonitor &Instance();

    // Milliseconds of a monotonic clock; the default is the system's.
    using TickSource = std::function<std::uint64_t()>;
    // `startLoop` false leaves the expiry to explicit OnLoop calls.
    explicit FileActionMonitor(TickSource ticks = TickSource(), bool startLoop = true);
    ~FileActionMonitor() override;
    FileActionMonitor(const FileActionMonitor &) = delete;
    FileActionMonitor &operator=(const FileActionMonitor &) = delete;

    // Paths are compared in their cleaned form ("//" folded, no trailing "/").
    void Add(const QString &path, const FileActionInfo &action);
    void Mark(const QString &path);
    bool Query(const QString &path, FileActionInfo &out) const;
    void Remove(const QString &path);
    // Drops every entry whose receiver is `receiver` (a view going away);
    // returns how many were dropped.
    int RemoveReceiver(const IFileChangeEvent *receiver);
    void Clear();
    int Count() const;

    // The expiry pass; always true.
    bool OnLoop(void *context, unsigned iteration) override;

private:
    struct Entry {
        FileActionInfo action;
        std::uint64_t markTick = 0; // 0: not marked
        std::uint64_t createTick = 0;
    };

    std::uint64_t now() const;

    TickSource ticks_;
    mutable std::recursive_mutex mutex_;
    QHash<QString, Entry> actions_;
    dvbase::KSimpleLoopThread loop_;
};
