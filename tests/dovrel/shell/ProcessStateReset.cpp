// Each test starts as a new process would: no diagnostics log left running
// by an earlier test (a later one's log would go to the earlier data folder),
// no line held for one.
#include "dovrel/core/diag/DiagLog.h"
#include "support/TestEnv.h"

namespace {

[[maybe_unused]] const bool g_diagReset = dvtest::addProcessStateReset(&resetDiagnosticsForTest);

} // namespace
