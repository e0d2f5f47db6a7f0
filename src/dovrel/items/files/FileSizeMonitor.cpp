/*
 * Watches files until their size stops changing. Each pass compares a file's size with the last
 * one seen; when they are equal, the callback hears that it has settled and the watch ends. One
 * recursive mutex guards the table and stays held during the callback.
 */
#include "dovrel/items/files/FileSizeMonitor.h"

#include <QFileInfo>

namespace {

std::int64_t regularFileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : -1;
}

} // namespace

FileSizeMonitor::FileSizeMonitor(Callback *callback, int periodMs, bool startLoop)
    : callback_(callback), loop_(this, periodMs)
{
    if (startLoop) {
        loop_.Start();
    }
}

FileSizeMonitor::~FileSizeMonitor()
{
    loop_.Stop();
}

void FileSizeMonitor::Add(const QString &path)
{
    Entry entry;
    // -1 for a missing file, which no real size equals, so a file that appears later needs two
    // equal readings.
    entry.lastSize = regularFileSize(path);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sizes_.insert(path, entry);
}

int FileSizeMonitor::Count() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return sizes_.size();
}

bool FileSizeMonitor::OnLoop(void *, unsigned)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // By key, not by iterator: the callback may add paths while we walk.
    const QList<QString> paths = sizes_.keys();
    for (const QString &path : paths) {
        auto it = sizes_.find(path);
        if (it == sizes_.end()) {
            continue;
        }
        const std::int64_t size = regularFileSize(path);
        if (size >= 0) {
            if (size == it->lastSize) {
                // Set before the callback, which may add paths and leave `it` invalid.
                it->done = true;
                if (callback_) {
                    callback_->OnFileSizeSettled(path);
                }
            } else {
                it->lastSize = size;
            }
        } else if (++it->misses > kMaxMisses) {
            // Given up without a callback.
            it->done = true;
        }
    }
    for (auto it = sizes_.begin(); it != sizes_.end();) {
        it = it->done ? sizes_.erase(it) : std::next(it);
    }
    return true;
}
