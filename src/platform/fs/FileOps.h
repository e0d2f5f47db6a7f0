#pragma once
// File operations of the shell kind: copy, move and permanent delete of files
// and folder trees. Nothing is ever replaced: a name clash is reported
// (kAlreadyExists) or resolved by the caller's conflict callback. Every
// operation refuses empty and relative paths (kInvalidParameter). Symbolic
// links are copied, moved and deleted as links; their targets are untouched.
#include "platform/Error.h"
#include "platform/fs/MoveFinish.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// True for a non-empty path that begins with "/".
bool isOperandPath(const std::string &path);

// What may be done with an entry, in the bits the shell's item attributes use.
enum : unsigned {
    kItemCanCopy = 0x1,
    kItemCanMove = 0x2,
    kItemCanLink = 0x4,
};

// The abilities of one entry (a link is judged as the link itself for move
// and link, through its target for copy): copy when it can be read, move when
// it exists and its folder takes new and removed names ("/" has no folder),
// link when it exists (a dangling link too). An empty or relative path can do
// nothing.
unsigned itemAbilities(const std::string &path);

// Called by a copy when its data is all in, just before it takes its name.
using BeforeName = std::function<void()>;

// Copies a file, link or folder tree to `target`, which must not exist. A
// folder is never copied into itself (kDestinationInsideSource, decided on
// where the paths lead); a named pipe, socket or device, alone or inside a
// folder, fails the copy with kNotACopyableEntry (copyFailedEntry names it). The copy is written unseen (HiddenCopy)
// and takes the name `target` only when whole and flushed: a failed or cut-off
// copy leaves no partial target, and a name taken meanwhile is never replaced.
// `beforeName` (optional) is called when the copy is whole, before its name.
Error copyPath(const std::string &source, const std::string &target, const BeforeName &beforeName = BeforeName());

// Moves to `target`, which must not exist: a rename on one filesystem, a copy
// and a removal across filesystems. The source must be free to leave its
// folder (entryRemovalBlocked) before anything is copied, and stays whole
// when the copy fails. Once the copy has its name, the source loses what was
// copied of it and nothing else (finishMove): an entry that appeared or
// changed meanwhile, or could not be removed, stays where it was, under the
// source's name (or "name (n)" when that was taken meanwhile). A folder goes
// out of sight while it loses what was copied; a move cut off from the
// moment its copy is whole is finished by the next start's sweep, through the
// record it leaves (MoveRecord). With `left` the caller learns what stayed
// (the move itself is kOk); without it, anything that stayed fails the call
// (the first removal's error, else kDirNotEmpty). kBusy when the source was
// swapped for another entry before it could go (all of it stays).
Error movePath(const std::string &source, const std::string &target, const BeforeName &beforeName = BeforeName(),
               MoveLeftovers *left = nullptr);

// The entry inside the source that made this thread's last copy or move
// fail, as a path inside the source ("" for the source itself or none).
std::string copyFailedEntry();

// Why the entry at `path` cannot leave its folder (be deleted, renamed or
// moved away), found before anything is tried: kWriteProtect when the folder
// lies on a read-only file system; kAccessDenied when the folder or the entry
// is immutable or append-only, the caller may not change the folder, or a
// sticky folder keeps another user's entry; the entry's own lookup error when
// it is not there; kOk when none of these stops it. Permission bits do not
// bind the superuser; the other reasons do.
Error entryRemovalBlocked(const std::string &path);

// Deletes a file, link or folder tree for good. The root folder is refused;
// an entry that cannot leave its folder (entryRemovalBlocked) is refused
// before anything inside it is deleted.
Error deletePath(const std::string &path);

struct FileOpCallbacks {
    // `target` is taken: return the path to use instead, or "" to skip the
    // item. Without a callback the item fails with kAlreadyExists.
    std::function<std::string(const std::string &source, const std::string &target)> onConflict;
    // An item copied (also for a move across file systems) is whole and is
    // about to take the name `target`; not called for a rename.
    std::function<void(const std::string &source, const std::string &target)> onNaming;
    // After each item with the count done and the total; false cancels the rest.
    std::function<bool(std::size_t done, std::size_t total)> onProgress;
};

struct FileOpResult {
    std::string source;
    std::string target; // where the item went ("" when skipped or not started)
    Error error = kOk;
    // The entry inside the source that failed (a named pipe in a folder), as
    // a path inside it; "" when the item itself failed or nothing did.
    std::string failedEntry;
    MoveLeftovers left; // a move across file systems: what stayed in the source
};

// Copies or moves each source into the folder `dest` (target dest/<name>), or,
// with `destIsTarget`, the single source to `dest` itself. Returns kOk when
// every item succeeded or was skipped, else the first item's error
// (kCancelled when the progress callback stopped it). `results` (optional)
// receives one record per source, in order.
Error copyOrMoveItems(const std::vector<std::string> &sources, const std::string &dest, bool move,
                      bool destIsTarget, const FileOpCallbacks &callbacks,
                      std::vector<FileOpResult> *results = nullptr);

} // namespace platform
