#pragma once
// Inside of the diagnostics log: the shared state behind one mutex and the
// writer thread that turns queued lines into file appends. Only DiagLog.cpp
// and the bundle use this header.
#include "dovrel/core/diag/DiagLog.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <map>
#include <memory>

namespace diagdetail {

constexpr std::size_t kMaxQueuedLines = 8192;
constexpr int kMaxLinesPerSecond = 200;
constexpr qint64 kRotateBytes = 2 * 1024 * 1024; // a file larger than this rotates

// One queued line.
struct DiagEntry {
    int category = 0;
    qint64 timeMs = 0; // ms since 1970-01-01 UTC when diagLog was called
    QString text;
};

// Rate window of one category.
struct DiagRateState {
    qint64 second = -1; // whole seconds since the epoch of the current window
    int count = 0;      // lines offered in that window
    int suppressed = 0; // lines dropped in that window
};

class DiagWriter;

struct DiagState {
    std::atomic<bool> enabled{false};
    std::atomic<bool> initialised{false};
    std::atomic<QtMessageHandler> previousHandler{nullptr};

    QMutex mutex; // guards everything below
    QWaitCondition work;    // the writer waits here
    QWaitCondition flushed; // a flushing caller waits here
    bool verbose = false;
    std::deque<DiagEntry> queue;
    QHash<int, DiagRateState> rates;
    bool stopRequested = false;
    bool flushRequested = false;
    bool flushDone = false;
    quint64 generation = 0; // bumped at shutdown; older writers leave
    QString dataRoot;
    QString dir; // cached diag folder while enabled
    DiagWriter *writer = nullptr;
};

DiagState &diagState();

// The background writer. Touches its open files only on its own thread.
// Called by the writer before it writes each batch it took (tests hold a
// writer there, as a disk that stops answering would); null: nothing.
using DiagBatchHook = void (*)();
void setDiagBatchHookForTest(DiagBatchHook hook);

class DiagWriter : public QThread {
public:
    explicit DiagWriter(quint64 generation) : generation_(generation) {}
    ~DiagWriter() override;

protected:
    void run() override;

private:
    void writeBatch(const std::deque<DiagEntry> &batch, const QString &dir);
    void writeCategory(int category, const QByteArray &data, const QString &dir);
    static std::unique_ptr<QFile> openLogFile(const QString &path);
    void closeDiagFiles();

    const quint64 generation_;
    std::map<int, std::unique_ptr<QFile>> files_;
};

} // namespace diagdetail
