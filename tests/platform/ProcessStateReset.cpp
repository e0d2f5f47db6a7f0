// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
#include "platform/fs/EntryHold.h"
#include "support/TestEnv.h"

namespace {

void resetPlatformHooks() { platform::setFlockCallForTest(nullptr); }

[[maybe_unused]] const bool g_platformHookReset = dvtest::addHookReset(&resetPlatformHooks);

} // namespace
