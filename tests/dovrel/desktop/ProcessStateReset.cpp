// Each test has its own home: the data folder, the settings store and the
// diagnostics logs the program opens once per process follow it, as they do
// in a new process.
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "support/TestEnv.h"

namespace {

void resetDataFolderState()
{
    resetDiagnosticsForTest();
    resetDataConfigForTest();
    resetDataRootCacheForTest();
}

[[maybe_unused]] const bool g_dataFolderReset = dvtest::addProcessStateReset(&resetDataFolderState);

} // namespace
