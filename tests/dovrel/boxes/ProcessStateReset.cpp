// Each test has its own home, as in a new process: the data folder (and with
// it the settings store, the diagnostics logs and the icon metrics cache file
// named after it) follows the test's environment, and no shell desktop view
// that an earlier test's hub installed answers the icon metrics of a later one;
// no diagnostics log left running, nor lines held for one, by an earlier test.
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/DesktopQuit.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/items/layout/DesktopFolderView.h"
#include "support/TestEnv.h"

namespace {

void resetBoxTestProcessState()
{
    resetDiagnosticsForTest();
    resetDataConfigForTest();
    resetDataRootCacheForTest();
    setDesktopFolderViewSource(nullptr);
}

[[maybe_unused]] const bool g_boxTestStateReset = dvtest::addProcessStateReset(&resetBoxTestProcessState);

// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
void resetBoxHooks()
{
    DVDesktopWindow::setCurrentItemDragForTest(nullptr);
    DeskBoxList::setDropSourceForTest(nullptr);
    DeskBoxList::setOwnDragForTest(nullptr);
    setQuitFunctionForTest(nullptr);
}

[[maybe_unused]] const bool g_boxHookReset = dvtest::addHookReset(&resetBoxHooks);

} // namespace
