#pragma once
// The headless cleaning report, run instead of the desktop program when the
// environment variable DOVREL_CLEAN_DRYRUN is set.

namespace dvclean {

// Exit codes of the report run.
constexpr int kReportOk = 0;
constexpr int kReportRulesFailed = 2;  // the rule set could not be loaded
constexpr int kReportNotWritten = 3;   // a report file could not be written

// True when the environment asks for the report instead of the program.
bool cleanReportRequested();

// Reads DOVREL_CLEAN_RULES, DOVREL_CLEAN_OUT, DOVREL_CLEAN_APPLY,
// DOVREL_CLEAN_ONLY and DOVREL_CLEAN_BUDGET_MS, runs the rules and writes the
// JSON report and its ".txt" companion. Needs a Qt application object.
int runCleanReport();

} // namespace dvclean
