#pragma once
// What a run of the program left behind (a copy, download, update or cache
// copy cut off, a file it stored and no longer needs), removed only as the
// copies journal (HiddenCopy.h) allows: an entry goes when the journal says a
// run of the program made that very entry (the same kind, device, inode and
// birth time; without a birth time nothing tells it from a new entry that got
// the inode), it is this user's regular file or folder and nobody holds it
// (EntryHold.h). A name or a pattern only says where to look: a link, an
// entry restored from a backup or put there by hand, one of another user's,
// or a new entry under a noted name is left alone, and the verdict says why.
#include <string>

namespace platform {

// Whose notes count: only those of earlier runs (what a start clears; an
// entry of this run may still be written), or also this run's own (what the
// program looks at while it runs, an entry of its own it is done with).
enum class NotedBy { EarlierRun, AnyRun };

// Who makes such entries, for the reasons told: {"a copy", "no copy"}.
struct LeftoverMaker {
    const char *one;
    const char *none;
};

enum class LeftoverFate {
    Missing,   // nothing stands there
    Ours,      // (a look) the program made it, still that entry, and nobody holds it
    Removed,   // it went
    LeftAlone, // not the program's to remove: `why` says why
    Held,      // the program's, but a run that still writes it holds it, or it could not be
               // looked at or removed now: a later look may take it
};

struct LeftoverVerdict {
    LeftoverFate fate = LeftoverFate::Missing;
    std::string why; // for LeftAlone (and Held); empty otherwise
};

// Looks at the entry `name` of the folder open at `dirFd` (at `path`, as
// the journal names it), a final link not followed: Ours, LeftAlone with the
// reason, Held or Missing. Nothing is changed.
LeftoverVerdict lookAtOwnLeftoverAt(int dirFd, const std::string &name, const std::string &path, NotedBy by,
                                    const LeftoverMaker &maker);

// The same look, and an entry found Ours is removed: a file unlinked, a
// folder with what this user owns in it (removeOwnTreeAt), only while the
// name still leads to the entry looked at. Removed, or the look's verdict
// (Held when the removal failed).
LeftoverVerdict removeOwnLeftoverAt(int dirFd, const std::string &name, const std::string &path, NotedBy by,
                                    const LeftoverMaker &maker);

// removeOwnLeftoverAt for an absolute path (its folder opened, links on the
// way followed; the last name never).
LeftoverVerdict removeOwnLeftover(const std::string &path, NotedBy by, const LeftoverMaker &maker);

// Gives the entry at `from`, when it is Ours, the free name `to` in the same
// folder (never replacing an entry): a set-aside install or program whose
// replacement was cut off comes back. Ours means it moved; any other verdict
// is the look's (Held when the name was taken meanwhile or the rename failed).
LeftoverVerdict giveBackOwnLeftover(const std::string &from, const std::string &to, NotedBy by,
                                    const LeftoverMaker &maker);

} // namespace platform
