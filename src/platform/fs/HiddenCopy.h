#pragma once
// Copies that take their name only when whole. A file being copied, moved
// across file systems or downloaded into a folder the user sees is written
// where the user does not see it: an unnamed file (O_TMPFILE) where the file
// system has it, else a hidden entry ".dvpart-<random>" created with
// O_EXCL|O_NOFOLLOW and held (EntryHold) for as long as it is written. Once
// whole and flushed it takes its name, never replacing one that exists. A
// copy cut off (a kill, the exit deadline) leaves nothing in sight: an
// unnamed file goes with its last descriptor, a hidden entry is removed by
// the next start's sweep. Every hidden entry is noted in a journal before it
// is made (its path) and once made (its identity: kind, device, inode and
// birth time), with its folder (and where that leads, when a link is on the
// way), so the sweep knows where to look and removes only what the journal
// says a run of the program made, still that entry: a hidden name restored
// from a backup, put there by hand or made by anyone else is never removed
// by its name. The journal also lists the records of moves across file
// systems (MoveRecord), the only ones a start acts on.
#include "platform/Error.h"
#include "platform/fs/EntryHold.h"
#include "platform/fs/EntryMark.h"
#include "platform/fs/MoveFinish.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The name prefix of every hidden entry of a copy in progress.
extern const char kHiddenCopyPrefix[]; // ".dvpart-"

// True for a name made by HiddenFile or HiddenFolder.
bool isHiddenCopyName(const std::string &name);
// A fresh name of that form ("" when no random bytes could be had).
std::string newHiddenCopyName();

// A regular file written unseen in the folder of `target`, named `target`
// only by publish(). Whatever is not published is removed by the destructor.
class HiddenFile {
public:
    HiddenFile() = default;
    ~HiddenFile();
    HiddenFile(const HiddenFile &) = delete;
    HiddenFile &operator=(const HiddenFile &) = delete;

    // Creates the unseen file for `target` (mode 0600 until publish). Fails
    // with kAlreadyExists when `target` is taken already.
    Error create(const std::string &target);
    // The write descriptor (-1 before create).
    int fd() const { return fd_; }
    // The hidden entry's path, "" for an unnamed file.
    const std::string &hiddenPath() const { return hidden_; }
    // Sets `mode` (permission bits), flushes the data and gives the file the
    // target's name without replacing anything. The folder is flushed. When
    // the name was taken meanwhile: kAlreadyExists, and the file is kept for
    // another name (retarget); on any other failure it is removed.
    Error publish(unsigned mode);
    // Another name in the same folder for a file not yet published.
    Error retarget(const std::string &target);
    // Removes the file; nothing of it stays.
    void discard();

private:
    int fd_ = -1;
    std::string target_;
    std::string hidden_;
};

// A folder built unseen beside `target`, named `target` only by publish().
// What is inside is written under its own names: nobody sees them until the
// folder has its name. Whatever is not published is removed by the destructor.
class HiddenFolder {
public:
    HiddenFolder() = default;
    ~HiddenFolder();
    HiddenFolder(const HiddenFolder &) = delete;
    HiddenFolder &operator=(const HiddenFolder &) = delete;

    Error create(const std::string &target);
    // A hidden folder in `folder` that never takes a name of its own: what
    // is built in it is moved out by the caller, and the rest goes with
    // discard (or, cut off, with the next sweep).
    Error createStaging(const std::string &folder);
    const std::string &path() const { return hidden_; }
    // Sets `mode`, flushes the file system and renames the folder to the
    // target without replacing anything.
    Error publish(unsigned mode);
    void discard();

private:
    Error make(const std::string &folder);

    int fd_ = -1; // open and held while the folder is built
    FolderHold hold_;
    std::string target_;
    std::string hidden_;
};

// Writes `data` as the new file `target` through a HiddenFile: the name
// appears only with the whole data, and never replaces one (kAlreadyExists).
// The file gets 0666 less the umask.
Error writeNewFileUnseen(const std::string &target, const std::string &data);

// Gives the finished entry `hidden` the name `target` without replacing an
// entry there (RENAME_NOREPLACE; on a file system without it a hard link, and
// where that is missing too a rename after a last look).
Error renameNoReplace(const std::string &hidden, const std::string &target);

// The journal of folders in which a hidden entry was made ("" = none kept,
// the default). The program sets it at its start, before any copy.
void setHiddenCopyJournal(const std::string &path);

// Removes from `folder` what cut-off copies of earlier runs left: entries
// named with kHiddenCopyPrefix that the journal (as this run found it) notes
// as made, still the same entry (kind, device, inode and birth time), owned
// by this user and held by nobody (a copy still running holds it:
// EntryHold). Links are never followed nor removed, and a source on its way
// out (kGoneNamePrefix) is left to its move's record. Returns how many went.
std::size_t sweepHiddenCopies(const std::string &folder);

// Notes in the journal that the program made the entry open at `fd`, which
// stands at `path`, with its identity: a later start may remove it while it
// is still that entry (lookAtEarlierEntry). For entries with names of the
// program's own that a cut-off run may leave.
void noteMadeEntry(int fd, const std::string &path);

// What the journal, as this run found it before writing to it, says of the
// entry `now` standing at `path`.
enum class EarlierEntryLook {
    Made,            // an earlier run made it, and it is still that entry
    MadeButNotNoted, // an earlier run was about to make an entry there and noted no identity
    NoBirthTime,     // noted, but without a birth time nothing tells it from a new entry
    Replaced,        // another entry stands where an earlier run noted the one it made
    NotNoted,        // nothing of the program's made it
};
EarlierEntryLook lookAtEarlierEntry(const std::string &path, const EntryMark &now);

// Notes `folder` in the journal (as a hidden entry made there does), so that
// the next start's sweep looks in it.
void noteHiddenCopyFolder(const std::string &folder);

// What a start's sweep did not remove and why, and the moves it finished.
struct SweepNote {
    std::string path;
    std::string why;
};
struct SweepReport {
    // Hidden names that are no copy of this program's or cannot be told to
    // be: links, entries the journal does not note (an archive or a hand put
    // them there), sources on their way out with no record.
    std::vector<SweepNote> leftAlone;
    // Every entry the sweep removed, and why.
    std::vector<SweepNote> removed;
    // Every record the journal listed that nobody held, with what came of it.
    std::vector<RecordedMoveOutcome> moves;
};

// Finishes the moves whose records the journal lists (finishRecordedMoves),
// sweeps the folders in the journal and `folders`, then starts the journal
// afresh, keeping the folders where a hidden entry stays (held by a copy of
// another program that runs now) and the records held by moves that run
// now. Hidden entries are removed only as sweepHiddenCopies removes them; a
// hidden-named link or a source on its way out is never removed by its name
// and is told in `report` (optional). Returns how many went (a finished
// move counts one). Runs off the GUI thread: a folder on a slow disk takes
// its time.
std::size_t sweepHiddenCopyLeftovers(const std::vector<std::string> &folders, SweepReport *report = nullptr);

namespace hidden_detail {
// A journal line of an entry made: its identity and where it stood.
struct MadeEntry {
    EntryMark mark;
    std::string path;
};
// For tests: false makes every HiddenFile a hidden named entry, as on a file
// system without O_TMPFILE.
void allowUnnamedFiles(bool allowed);
// For tests that cut a copy off: asked after each piece of data written
// with the bytes so far (null: never asked).
using PieceHook = void (*)(std::uint64_t written);
void setPieceHook(PieceHook hook);
void pieceWritten(std::uint64_t written);
// The journal's text: one folder a line, "\\" and "\n" standing for a
// backslash and a line feed in its name.
std::string journalLine(const std::string &folder);
// The longest line taken (in the journal's bytes, without its line feed): no
// folder the sweep could open is longer, so a longer line is skipped, alone.
constexpr std::size_t kJournalLineMaxBytes = 16384;
// Reads a journal's text a piece at a time, as it comes off the disk. Every
// whole line of at most `maxLine` bytes that is an absolute path gives its
// folder; a longer line is skipped on its own, a last line without its end
// (a write cut off) is left out, and so are lines that are no absolute path.
class JournalReader {
public:
    explicit JournalReader(std::size_t maxLine = kJournalLineMaxBytes);
    void feed(const char *data, std::size_t size);
    // The folders of the lines ended so far.
    std::vector<std::string> take();
    // The move records of the lines ended so far.
    std::vector<std::string> takeRecords();
    // The entries noted as made ("made:" lines) and about to be made ("part:").
    std::vector<MadeEntry> takeMade();
    std::vector<std::string> takeParts();

private:
    void endLine();
    void readEntryLine(const std::string &line);

    std::size_t maxLine_;
    std::string line_;
    bool overlong_ = false;
    bool escaped_ = false;
    std::vector<std::string> folders_;
    std::vector<std::string> records_;
    std::vector<MadeEntry> made_;
    std::vector<std::string> parts_;
};
// The folders of a whole journal's text, as JournalReader reads them.
std::vector<std::string> journalFolders(const std::string &text, std::size_t maxLine = kJournalLineMaxBytes);
// The move records a journal's text lists ("move:" and a record's name on a
// line of its own), as JournalReader reads them.
std::vector<std::string> journalRecords(const std::string &text, std::size_t maxLine = kJournalLineMaxBytes);

// The folder the records of moves go to, beside the journal ("" while no
// journal is kept).
std::string moveRecordsFolder();
// Lists the record `name` in the journal, before it is made; false when no
// journal is kept or the line could not be written. The journal keeps
// listing it, when it starts afresh, until moveRecordEnded.
bool listMoveRecord(const std::string &name);
void moveRecordEnded(const std::string &name);
// A source of this run's move takes (`taken`) or leaves its hidden name at
// `path`: the sweep of this run tells nothing of it.
void goneNameTaken(const std::string &path, bool taken);
} // namespace hidden_detail

} // namespace platform
