#pragma once
// The commands of dvupdate that this program runs itself: version, status,
// the two rollbacks, and the check that starts every update run. Each
// returns the process exit code.
#include "updater/UpdaterOptions.h"

namespace updater {

// "1.6.0.0" on standard output.
int runVersionCommand();

// {"version", "phase"} of the work folder's update state (a missing state
// file reads as phase "idle"), tab-indented, to standard output whatever
// --quiet says and to --json when given.
int runStatusCommand(const UpdaterOptions &options);

// The local rollback of the work folder into the install folder, then the
// desktop program started without the update mark (--no-restart: not).
int runRollbackCommand(const UpdaterOptions &options);

// The service's rollback by its own records, then the same start.
int runServiceRollbackCommand(const UpdaterOptions &options);

// check, ui, download, update: the manifest check, the skipped version of an
// automatic check, the result file, the report; check ends there, the other
// commands go on with the rest of the run.
int runUpdateCommand(UpdaterOptions &options);

} // namespace updater
