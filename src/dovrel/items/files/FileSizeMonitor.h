#pragma once
// Polls the size of newly appeared files and reports each once its size stood
// still between two polls, so that its icon is read only when the file is
// complete. A path that is missing or not a regular file at 16 polls is
// dropped without a report. Add on any thread; reports come on the loop
// thread while the table is locked (the callback must not block).
#include "dovrel/core/base/KSimpleLoopThread.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>

class FileSizeMonitor : public dvbase::KSimpleLoopThread::Delegate {
public:
    static constexpr int kDefaultPeriodMs = 1000;
    static constexpr int kMaxMisses = 15;

    class Callback {
    public:
        virtual void OnFileSizeSettled(const QString &path) = 0;

    protected:
        ~Callback() = default;
    };

    // `startLoop` false leaves the polls to explicit OnLoop calls.
    explicit FileSizeMonitor(Callback *callback, int periodMs = kDefaultPeriodMs, bool startLoop = true);
    ~FileSizeMonitor() override;
    FileSizeMonitor(const FileSizeMonitor &) = delete;
    FileSizeMonitor &operator=(const FileSizeMonitor &) = delete;

    // Starts (or restarts) watching `path` with its current size.
    void Add(const QString &path);
    int Count() const;

    // One poll of every path; always true.
    bool OnLoop(void *context, unsigned iteration) override;

private:
    struct Entry {
        std::int64_t lastSize = -1; // -1: missing or not a regular file
        bool done = false;
        int misses = 0;
    };

    mutable std::recursive_mutex mutex_;
    QHash<QString, Entry> sizes_;
    Callback *callback_;
    dvbase::KSimpleLoopThread loop_;
};
