// Each test starts as a new process would: no diagnostics log left running
// by an earlier test (a later one's log would go to the earlier data folder),
// no line held for one.
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "dovrel/shell/CModuleMgr.h"
#include "dovrel/shell/DVTrayIcon.h"
#include "dovrel/shell/ShutoffSchedule.h"
#include "dovrel/shell/ToolSettingDlg.h"
#include "dovrel/shell/ToolsBoxList.h"
#include "dovrel/shell/feedback/DVFeedbackQueue.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "dovrel/shell/update/UpdateToast.h"
#include "support/TestEnv.h"

namespace {

[[maybe_unused]] const bool g_diagReset = dvtest::addProcessStateReset(&resetDiagnosticsForTest);

// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
void resetShellHooks()
{
    DVTrayIcon::setUpdaterLauncherForTest(nullptr);
    DVTrayIcon::setTrayProbeForTest(nullptr);
    DVTrayIcon::setBalloonObserverForTest(nullptr);
    feedback_detail::resetBuiltInsForTest();
    feedback_detail::setClockForTest(nullptr);
    feedback_detail::setTimeoutPerUrlForTest(0);
    update_detail::setSettingsForTest(nullptr);
    update_detail::setProgramFolderForTest(QString());
    update_detail::setHistoryWaitForTest(15000, 2000);
    update_detail::setClockForTest(nullptr);
    update_detail::setNotifySoundResourceForTest(QString());
    shutoff_detail::setClockForTest(nullptr);
    shutoff_detail::setMachineWriterForTest(nullptr);
    shutoff_detail::setShutdownActionForTest(nullptr);
    shutoff_detail::setWarningActionForTest(nullptr);
    CModuleMgr::setElevatedStarterForTest(nullptr);
    ToolSettingDlg::setProgramPickerForTest(nullptr);
    ToolSettingDlg::setFolderPickerForTest(nullptr);
    ToolsBoxList::setMenuHookForTest(nullptr);
    setWindowsCompositeForTest(-1);
}

[[maybe_unused]] const bool g_shellHookReset = dvtest::addHookReset(&resetShellHooks);

} // namespace
