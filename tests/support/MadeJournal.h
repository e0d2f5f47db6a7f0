#pragma once
// The copies journal as a test plants it: what a run of the program cut off
// noted of the entries it made, and the journal read afresh as the next
// start reads it.
#include <string>
#include <vector>

namespace dvtest {

// Notes the entry at `path`, as it stands now, in `journal` as the run that
// made it notes it (its folder, then its identity: kind, device, inode and
// birth time): what a run cut off left, as the next start finds it.
void noteAsMadeByEarlierRun(const std::string &journal, const std::string &path);

// Keeps `journal` from now on as a new start does: the next look reads what
// earlier runs noted afresh, and nothing this process noted before counts as
// this run's.
void startAgainWithJournal(const std::string &journal);

// Notes each of `paths` (noteAsMadeByEarlierRun), then starts again with
// `journal` (startAgainWithJournal): what the next start finds of a run cut
// off once it had made them.
void noteAsLeftByCutOffRun(const std::string &journal, const std::vector<std::string> &paths);

} // namespace dvtest
