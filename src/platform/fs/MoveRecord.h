#pragma once
// The record of a move across file systems: what the move copied, made once
// the copy is whole and kept until the source is dealt with, so that a move
// cut off between the copy taking its name and the source going is finished
// by the next start (MoveFinish) instead of leaving the folder in two places.
// A record is a file of the program's own, in the records folder beside the
// copies journal, listed in the journal before it is made and held (locked)
// for as long as its move runs: a start acts only on a record its journal
// lists and nobody holds. It names the source (its folder, its name, the
// hidden name it takes while what was copied of it goes), the copy (its path
// and mark) and every entry copied with its mark (EntryMark), so that only
// what was copied, and is still as it was copied, is ever removed.
#include "platform/fs/EntryMark.h"

#include <string>
#include <vector>

namespace platform {

// One entry a copy took: its path inside the source ("" for the source
// itself, else names joined by "/") and its mark as the copy read it.
struct CopiedEntry {
    std::string path;
    EntryMark mark;

    bool operator==(const CopiedEntry &o) const { return path == o.path && mark == o.mark; }
};

struct MoveRecord {
    std::string sourceFolder; // absolute, as the move named it
    std::string sourceName;
    std::string goneName;     // the hidden name (isGoneName) it takes while it goes; "" when it goes where it stands
    std::string target;       // absolute
    EntryMark targetMark;     // the copy, as it took its name
    std::vector<CopiedEntry> copied; // the source itself first; a folder before what it holds

    bool operator==(const MoveRecord &o) const
    {
        return sourceFolder == o.sourceFolder && sourceName == o.sourceName && goneName == o.goneName &&
               target == o.target && targetMark == o.targetMark && copied == o.copied;
    }
};

// The prefix of the hidden name a source takes while what was copied of it
// goes (".dvgone-"). The start's sweep never removes such an entry by its
// name: only the record of its move gives it back or finishes it.
extern const char kGoneNamePrefix[];
bool isGoneName(const std::string &name);
// A record's file name: twelve letters and digits (the random part of a
// hidden name, which the gone name and the journal's record lines use too).
bool isMoveRecordName(const std::string &name);
std::string newGoneName(); // "" when no random bytes could be had

// The record's text: "dvmove 2", then "from", "name", "gone", "to", "copy"
// lines, one "e <mark> <path>" line per copied entry (the source itself as
// "."), and "end"; names escaped as the journal escapes them. "" when the
// record cannot be written so (a name with "/", a path that is not absolute,
// a NUL, no entries).
std::string moveRecordText(const MoveRecord &record);
// Reads a record's text; false for anything moveRecordText does not write
// (a cut-off record among it), and for entries out of order (an entry
// before the folder that holds it, or twice).
bool readMoveRecord(const std::string &text, MoveRecord &out);

// A record of this run's move, held while the move runs.
class HeldMoveRecord {
public:
    HeldMoveRecord() = default;
    ~HeldMoveRecord();
    HeldMoveRecord(const HeldMoveRecord &) = delete;
    HeldMoveRecord &operator=(const HeldMoveRecord &) = delete;

    // Lists `record` in the journal and writes it (made, locked, written and
    // flushed, in that order). False when no journal is kept or the record
    // could not be made: the move then goes on without one.
    bool leave(const MoveRecord &record);
    bool held() const { return fd_ >= 0; }
    // The move is done or given up: the record goes (the journal's line
    // stays until the next start, naming a record that is no more).
    void drop();

private:
    int fd_ = -1;
    std::string name_;
    std::string folder_;
};

} // namespace platform
