#pragma once
// The record a move across file systems leaves beside its source from the
// moment its copy is whole until the source is gone, so that a move cut off
// between the copy taking its name and the source going is finished by the
// next start's sweep instead of leaving the folder in two places. The record
// is a link of a hidden copy's name (".dvpart-…", made in one step, never
// half-written) whose text names the source by its name in that folder and
// its identity, and the copy by its path and identity: the sweep removes the
// source only when both are still the very entries the move saw.
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace platform {

struct MoveRecord {
    std::string sourceName; // in the folder the record stands in
    std::uint64_t sourceDev = 0;
    std::uint64_t sourceIno = 0;
    std::string target; // absolute
    std::uint64_t targetDev = 0;
    std::uint64_t targetIno = 0;

    bool operator==(const MoveRecord &o) const
    {
        return sourceName == o.sourceName && sourceDev == o.sourceDev && sourceIno == o.sourceIno &&
               target == o.target && targetDev == o.targetDev && targetIno == o.targetIno;
    }
};

// The record's text: "dvmove <source dev> <source inode> <copy dev> <copy
// inode>\n<source name>\n<copy path>". "" when the names cannot be written
// so (a source name with "/" or a line feed, a copy path that is not
// absolute or holds a NUL).
std::string moveRecordText(const MoveRecord &record);
// Reads a record's text; false for anything moveRecordText does not write.
bool readMoveRecord(const std::string &text, MoveRecord &out);

// Leaves the record of moving `source` (as `sourceSt` found it) to `target`,
// whose copy is the unseen entry `unseen` (it keeps its identity when it
// takes the name). Returns the record's path, "" when none could be made
// (the move goes on as before: nothing is lost either way).
std::string leaveMoveRecord(const std::string &source, const struct stat &sourceSt, const std::string &target,
                            const struct stat &unseen);
// Removes the record at `path` once the move is done or given up.
void dropMoveRecord(const std::string &path);

// For the sweep: when the link `name` in the folder open at `dirFd` (`folder`)
// is a move record of this user's, finishes its move (the source goes,
// unseen, if the copy has its name) and removes the record: true. False when
// it is no such record (it is left alone).
bool finishRecordedMove(int dirFd, const std::string &folder, const std::string &name);

} // namespace platform
