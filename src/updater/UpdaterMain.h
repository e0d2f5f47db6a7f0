#pragma once
// dvupdate from its command line to its exit code.

namespace updater {

// Reads the command line, runs the start-up and the command. The value of
// --secret is blanked in `argv` once read, so that it does not show in the
// process list.
int runUpdater(int argc, char **argv);

} // namespace updater
