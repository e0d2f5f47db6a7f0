// Each test starts as a new process would: no notice box of an earlier test
// still open, no text counted as told, notices shown at once (the desktop's
// session-end flush in an earlier test would otherwise leave them logged
// only, and no save error would reach a box), and the managers' shared save
// state (the periodic tick count, the save errors shown) fresh.
#include "dovrel/core/base/WallClock.h"
#include "dovrel/core/data/StoreFlush.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/shell/DVTrayIcon.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "support/TestEnv.h"

namespace {

[[maybe_unused]] const bool g_todoUserNoticesReset = dvtest::addProcessStateReset(&resetUserNoticesForTest);
[[maybe_unused]] const bool g_todoSaveStateReset =
    dvtest::addProcessStateReset(&DVTodoManager::resetSaveStateForTest);

// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
void resetTodoHooks()
{
    DVTrayIcon::setTrayProbeForTest(nullptr);
    DVTrayIcon::setBalloonObserverForTest(nullptr);
    setWallClockForTest(nullptr);
    setFlushClockForTest(nullptr);
}

[[maybe_unused]] const bool g_todoHookReset = dvtest::addHookReset(&resetTodoHooks);

} // namespace
