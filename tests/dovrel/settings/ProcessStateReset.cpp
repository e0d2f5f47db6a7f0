// Each test has its own home: the data folder, the settings store and the
// theme the program reads once per process follow it, as in a new process.
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "support/TestEnv.h"

#include <QCoreApplication>

namespace {

void resetDataFolderState()
{
    resetDataConfigForTest();
    resetDataRootCacheForTest();
    // The theme in effect is the one of the (new) data folder (pictures need
    // the application, which the program-wide environment outlives).
    if (QCoreApplication::instance()) {
        ThemeManager::instance().reload();
    }
}

[[maybe_unused]] const bool g_dataFolderReset = dvtest::addProcessStateReset(&resetDataFolderState);

} // namespace
