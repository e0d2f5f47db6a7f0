// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
#include "dovrel/clean/CleanEngine.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "support/TestEnv.h"

namespace {

void resetCleanHooks()
{
    dvclean::setProcessProbeForTest(nullptr);
    setWindowsCompositeForTest(-1);
}

[[maybe_unused]] const bool g_cleanHookReset = dvtest::addHookReset(&resetCleanHooks);

} // namespace
