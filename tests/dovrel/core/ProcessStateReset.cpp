// Each test starts as a new process would: no notice box of an earlier test
// still open, no text counted as told, notices shown at once (a session-end
// flush of an earlier test would otherwise leave them logged only), and no
// diagnostics log left running or lines held for one by an earlier test.
#include "dovrel/core/data/StoreFlush.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/DiagWriter.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "support/TestEnv.h"

namespace {

[[maybe_unused]] const bool g_coreUserNoticesReset = dvtest::addProcessStateReset(&resetUserNoticesForTest);
[[maybe_unused]] const bool g_coreDiagReset = dvtest::addProcessStateReset(&resetDiagnosticsForTest);

// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
void resetCoreHooks()
{
    diagdetail::setDiagBatchHookForTest(nullptr);
    setFlushClockForTest(nullptr);
    setWindowsCompositeForTest(-1);
}

[[maybe_unused]] const bool g_coreHookReset = dvtest::addHookReset(&resetCoreHooks);

} // namespace
