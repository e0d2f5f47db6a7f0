#pragma once
// Names of the diagnostics files the program leaves in its data folder. The
// storage statistics of the cleaning windows and the clean-up of an old data
// root both go by this one rule.
#include <QString>

namespace storage_stats {

// "startup*.log|.dmp", "settings_diag_*", "dlgtest_*", and "*-diag.log",
// "*_diag.dmp" and the like, also with ".old" and ".N" suffixes. Case-insensitive.
bool isDiagnosticFile(const QString &fileName);

} // namespace storage_stats
