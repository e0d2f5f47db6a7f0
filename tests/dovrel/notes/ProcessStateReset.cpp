// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
#include "dovrel/core/data/StoreFlush.h"
#include "support/TestEnv.h"

namespace {

void resetNotesHooks() { setFlushClockForTest(nullptr); }

[[maybe_unused]] const bool g_notesHookReset = dvtest::addHookReset(&resetNotesHooks);

} // namespace
