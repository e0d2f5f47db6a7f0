// Each test has its own home: the data folder, the settings store and the
// diagnostics logs the program opens once per process follow it, as they do
// in a new process.
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/DesktopQuit.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "platform/gui/desktop/SessionState.h"
#include "support/TestEnv.h"

namespace {

void resetDataFolderState()
{
    resetDiagnosticsForTest();
    resetDataConfigForTest();
    resetDataRootCacheForTest();
}

[[maybe_unused]] const bool g_dataFolderReset = dvtest::addProcessStateReset(&resetDataFolderState);

// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
void resetDesktopHooks()
{
    DVDesktopWindow::setCurrentItemDragForTest(nullptr);
    DVDesktopWindow::setWallClockForTest(nullptr);
    DVDesktopWindow::setIconUpdateForTest(nullptr);
    DVDesktopWindow::setScreenRetryDelayForTest(1500);
    DVBackgroundWindow::setAccessDeniedNoticeForTest(nullptr);
    setQuitFunctionForTest(nullptr);
    platform::SessionState::setLockedForTest(-1);
}

[[maybe_unused]] const bool g_desktopHookReset = dvtest::addHookReset(&resetDesktopHooks);

} // namespace
