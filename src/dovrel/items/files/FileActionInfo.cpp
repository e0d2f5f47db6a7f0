/*
 * Keeps the one desktop window that file tasks may call, behind a reader-writer lock. Calls share
 * the lock, while entering and retiring take it alone. It also tells whether an operation's
 * receiving view still exists.
 */
#include "dovrel/items/files/FileActionInfo.h"

#include "dovrel/items/files/IFileChangeEvent.h"

#include <mutex>
#include <shared_mutex>

std::atomic<bool> deskWindowAlive{false};

namespace {

std::shared_mutex &deskWindowLock()
{
    static std::shared_mutex lock;
    return lock;
}

// The desktop window that exists; guarded by deskWindowLock().
const INewFileNotify *g_deskWindow = nullptr;

} // namespace

void FileActionInfo::setReceiver(IFileChangeEvent *view)
{
    receiver_ = view;
    receiverObject_ = dynamic_cast<QObject *>(view);
    watched_ = receiverObject_ != nullptr;
}

IFileChangeEvent *FileActionInfo::liveReceiver() const
{
    return watched_ && !receiverObject_ ? nullptr : receiver_;
}

void enterDeskWindow(INewFileNotify *window)
{
    std::unique_lock<std::shared_mutex> lock(deskWindowLock());
    g_deskWindow = window;
    deskWindowAlive.store(window != nullptr);
}

bool callDeskWindow(const INewFileNotify *target, const std::function<void()> &call)
{
    std::shared_lock<std::shared_mutex> lock(deskWindowLock());
    if (!deskWindowAlive.load() || !target || target != g_deskWindow) {
        return false;
    }
    // Runs with the shared lock held, so `call` must not enter or retire a window: that would wait
    // on itself.
    call();
    return true;
}

void retireDeskWindow()
{
    // Cleared before waiting for the lock, so calls arriving meanwhile turn back.
    deskWindowAlive.store(false);
    std::unique_lock<std::shared_mutex> lock(deskWindowLock());
    g_deskWindow = nullptr;
}
