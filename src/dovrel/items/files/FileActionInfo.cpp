#include "dovrel/items/files/FileActionInfo.h"

#include <mutex>
#include <shared_mutex>

std::atomic<bool> deskWindowAlive{false};

namespace {

std::shared_mutex &deskWindowLock()
{
    static std::shared_mutex lock;
    return lock;
}

} // namespace

bool callDeskWindow(const std::function<void()> &call)
{
    std::shared_lock<std::shared_mutex> lock(deskWindowLock());
    if (!deskWindowAlive.load()) {
        return false;
    }
    call();
    return true;
}

void retireDeskWindow()
{
    deskWindowAlive.store(false);
    std::unique_lock<std::shared_mutex> lock(deskWindowLock());
}
