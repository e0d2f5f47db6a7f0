#pragma once
// The last step of a move across file systems, once the copy has its name:
// the source loses what was copied of it and nothing else. Each entry the
// copy took goes only while it is still what was copied (EntryMark: the same
// kind, device, inode and birth time, for a file or a link the same size and
// last write); a folder goes only once emptied of what was copied and nothing
// else appeared in it. What appeared or changed meanwhile, or could not go,
// stays where it was, and the source keeps (or gets back) a name the user
// sees. The move of this run does it at once; a move cut off is finished by
// the next start from its record, only when the copies journal lists the
// record, nobody holds it, and the record still describes what is there
// (judgeMove); that finish also compares each entry with the copy's entry of
// the same path and keeps it where the copy lacks it or differs. A move a
// start cannot finish gives its source its name back; where its copy may
// come back (not where the record says now) the record stays for a later
// start.
#include "platform/Error.h"
#include "platform/fs/MoveRecord.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Why an entry of the source stayed.
enum class KeptWhy {
    Appeared,   // it appeared after its folder was copied
    Changed,    // written to, replaced or swapped since it was copied
    NotRemoved, // it could not be removed (`error` says why)
    Mounted,    // another file system is mounted there: never entered
    CopyMissing, // the copy has no entry of its path (a finish of an earlier run's move)
    CopyDiffers, // the copy's entry of its path is of another kind, size or last write
};

struct KeptEntry {
    std::string path; // inside the source ("" for the source itself)
    KeptWhy why = KeptWhy::Changed;
    Error error = kOk;
};

// Whether a record may finish its move, and if not, why not.
enum class MoveVerdict {
    Finish,
    Unreadable,       // not a record this program writes
    NotListed,        // the copies journal does not list it
    NoBirthTime,      // no mark a new entry cannot share: a start never acts on it
    CopyMissing,      // nothing under the copy's name
    CopyReplaced,     // another entry under the copy's name
    KindDiffers,      // the copy is not of the source's kind
    CopyIsSource,     // they are one entry, or lead to one place
    CopyHoldsSource,  // the source lies inside the copy
    SourceHoldsCopy,  // the copy lies inside the source
    SameFileSystem,   // a copy on the source's own file system is no move of ours
    SourceGone,       // the source is gone already: nothing to do
    SourceReplaced,   // another entry has the source's name now
};
// What a move left in its source.
struct MoveLeftovers {
    std::string source;     // the source as the move named it
    std::string standsAt;   // where what stayed stands now ("" when nothing did)
    std::string target;     // where the move went
    std::vector<KeptEntry> kept; // at most kMaxListed of them
    std::size_t unlisted = 0;    // how many more stayed
    // A move of an earlier run that a start could not finish (Finish: it
    // was finished): the source stands at `standsAt` whole, under its own
    // name again, and `recordKept` says a later start finishes it once the
    // copy is where the record says.
    MoveVerdict unfinished = MoveVerdict::Finish;
    bool recordKept = false;
    static constexpr std::size_t kMaxListed = 1000;

    bool empty() const { return kept.empty() && unlisted == 0 && unfinished == MoveVerdict::Finish; }
    std::size_t count() const { return kept.size() + unlisted; }
};

// "the copy is the source itself", …: for the log.
const char *moveVerdictText(MoveVerdict verdict);

// The rules every finish goes by, for the move of this run (`recorded`
// false) and for one of an earlier run (true, which also takes a source
// under its hidden name, and requires birth times on both sides). Where the
// paths lead decides "the same" and "inside" (links resolved).
MoveVerdict judgeMove(const MoveRecord &record, bool recorded);

struct FinishedMove {
    MoveVerdict verdict = MoveVerdict::Unreadable;
    MoveLeftovers left;
    Error firstError = kOk; // the first entry that could not be removed
    // What a finish of an earlier run's move removed from the source (paths
    // inside it, "" the source itself), at most kMaxListed; the rest counted.
    std::vector<std::string> removed;
    std::size_t unlistedRemovals = 0;
};

// Judges and, when the verdict is Finish, removes what was copied of the
// source. With a gone name in the record the source takes it first (what a
// kill leaves is then not half a folder under its own name) and gets its
// name back, or the first free "name (n)", when anything stays. A move of an
// earlier run (`recorded`) removes an entry only where the copy's entry of
// the same path is of its kind, size and last write; one it cannot finish
// gives a source standing under its gone name its name back (left.unfinished
// says why, left.standsAt where it stands).
FinishedMove finishMove(const MoveRecord &record, bool recorded);

// For the start's sweep: finishes the moves whose records the journal
// lists (by name, in the records folder `folder`). A record held by a move
// that runs now is left and named in `held`; a record whose copy is not
// where it says (a disk not mounted yet, the copy renamed) stays, naming the
// source where it stands now, for a later start (left.recordKept); every
// other record goes once dealt with, and so does every file of the folder
// the journal does not list and nobody holds. What was done and what was
// refused comes back, one entry per record.
struct RecordedMoveOutcome {
    std::string record;  // the record's path
    FinishedMove finished;
};
std::vector<RecordedMoveOutcome> finishRecordedMoves(const std::string &folder,
                                                     const std::vector<std::string> &listed,
                                                     std::vector<std::string> &held);

namespace move_detail {
// For tests that cut a move off: asked with 0 once the copy has its name,
// then with n once the n-th entry of the source went (null: never asked).
using StepHook = void (*)(std::size_t step);
void setStepHook(StepHook hook);
void stepDone(std::size_t step);
} // namespace move_detail

} // namespace platform
