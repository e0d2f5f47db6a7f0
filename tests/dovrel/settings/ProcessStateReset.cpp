// Each test has its own home: the data folder, the settings store and the
// theme the program reads once per process follow it, as in a new process.
#include "dovrel/clean/CleanEngine.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/theme/BoxPalettes.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/settings/SettingsThreads.h"
#include "dovrel/settings/stores/CatalogueStore.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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

// The diagnostics log follows the data folder too: none left running by an
// earlier test, no line held for one.
[[maybe_unused]] const bool g_diagReset = dvtest::addProcessStateReset(&resetDiagnosticsForTest);

// A border colour of an earlier test's settings that was not in the palette
// was put in front of it for the rest of the process: start from the 16
// standard colours again.
void resetBorderPalette()
{
    constexpr int kStandardBorderColours = 16;
    QList<QColor> &palette = borderPalette();
    while (palette.size() > kStandardBorderColours) {
        palette.removeFirst();
    }
}

[[maybe_unused]] const bool g_borderPaletteReset = dvtest::addProcessStateReset(&resetBorderPalette);

// A test that played the program's quit has stopped the settings threads:
// the next one may start them again.
[[maybe_unused]] const bool g_settingsThreadsReset =
    dvtest::addProcessStateReset(&settingsthreads_detail::resetAfterStop);

// A restart that a test calls outside a running event loop (the program calls
// it from one) leaves the thread marked as quitting: every later loop, each
// message box's among them, would then return at once. Only the
// application's own loop clears that mark, so it is run once, briefly.
void endPendingQuit()
{
    if (!QCoreApplication::instance()) {
        return;
    }
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    if (probe.exec() != -1) {
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// After every test, with or without a private environment.
class PendingQuitListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { endPendingQuit(); }
};

[[maybe_unused]] const bool g_pendingQuitReset = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PendingQuitListener);
    return true;
}();

// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
void resetSettingsHooks()
{
    update_detail::setProgramFolderForTest(QString());
    dvclean::setProcessProbeForTest(nullptr);
    catalogue::detail::setExchangeRefusedForTest(false);
}

[[maybe_unused]] const bool g_settingsHookReset = dvtest::addHookReset(&resetSettingsHooks);

} // namespace
