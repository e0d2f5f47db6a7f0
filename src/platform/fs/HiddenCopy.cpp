#include "platform/fs/HiddenCopy.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/EntryHold.h"
#include "platform/fs/EntryMark.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/MoveFinish.h"
#include "platform/fs/MoveRecord.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const char kHiddenCopyPrefix[] = ".dvpart-";

namespace {

using hidden_detail::journalLine;

constexpr std::size_t kPrefixLength = sizeof kHiddenCopyPrefix - 1;
constexpr std::size_t kRandomLength = 12;

std::atomic<bool> g_unnamedAllowed{true};

// A folder as the journal names it: an absolute path as it stands (no blank
// before it, which would make it a path relative to where the program runs)
// with no NUL (which would cut it short).
bool isJournalFolder(const std::string &folder)
{
    return !folder.empty() && folder[0] == '/' && folder.find('\0') == std::string::npos;
}
std::atomic<hidden_detail::PieceHook> g_pieceHook{nullptr};

// What earlier runs noted in the journal of the entries they made: each
// made entry's identity, and the paths of entries about to be made.
struct EarlierEntries {
    std::map<std::pair<std::uint64_t, std::uint64_t>, EntryMark> made; // (device, inode) -> mark
    std::set<std::string> madePaths;                                    // where they stood when made
    std::set<std::string> parts;
};

// The journal and the folders that hold a hidden entry now.
struct Journal {
    std::mutex mutex;
    std::string path;                   // "" = kept nowhere
    std::set<std::string> noted;        // written to the journal since it began
    std::map<std::string, int> live;    // folder -> hidden entries being written there
    std::set<std::string> liveRecords;  // records of moves that run now
    std::set<std::string> liveGone;     // sources on their way out in this run
    // The journal as this run found it, read once, before it starts afresh.
    bool earlierRead = false;
    EarlierEntries earlier;
};

const char kRecordLineTag[] = "move:";
const char kPartLineTag[] = "part:";
const char kMadeLineTag[] = "made:";

// "move:" and a record's name (twelve letters and digits).
bool isRecordLine(const std::string &line)
{
    const std::size_t tag = sizeof kRecordLineTag - 1;
    return line.compare(0, tag, kRecordLineTag) == 0 && isMoveRecordName(line.substr(std::min(tag, line.size())));
}

// The folder of the move records beside the journal at `journalPath`.
std::string recordsFolderOf(const std::string &journalPath)
{
    return journalPath.empty() ? std::string() : joinPath(parentPath(journalPath), "moves-in-progress");
}

Journal &journal()
{
    static Journal *j = new Journal; // never destroyed: copies may run while the program ends
    return *j;
}

// True while a move of this run takes what was copied of the source that
// stands at `path` under its hidden name.
bool goneNameLive(const std::string &path)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    return j.liveGone.count(path) > 0;
}

// Reads the journal at `path` into `reader` a piece at a time: a journal of
// any length gives every whole line it holds. False when it cannot be opened
// (none kept yet).
bool feedJournal(const std::string &path, hidden_detail::JournalReader &reader)
{
    int fd = -1;
    if (openRegularFile(path, fd, nullptr, FinalLink::Refuse) != kOk) {
        return false;
    }
    char piece[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        reader.feed(piece, std::size_t(n));
    }
    ::close(fd);
    return true;
}

// The journal's entries of earlier runs, read once (the caller holds the
// journal's lock) before anything of this run's start writes it afresh.
const EarlierEntries &earlierEntriesLocked(Journal &j)
{
    if (!j.earlierRead) {
        j.earlierRead = true;
        j.earlier = EarlierEntries();
        hidden_detail::JournalReader reader;
        if (!j.path.empty() && feedJournal(j.path, reader)) {
            for (const hidden_detail::MadeEntry &made : reader.takeMade()) {
                j.earlier.made[{made.mark.dev, made.mark.ino}] = made.mark;
                j.earlier.madePaths.insert(made.path);
            }
            for (const std::string &part : reader.takeParts()) {
                j.earlier.parts.insert(part);
            }
        }
    }
    return j.earlier;
}

// Notes that a hidden entry is being made in `folder`, before it is made.
// Writes `folder` to the journal `j` (locked by the caller) unless it is
// there already. A line that could not be written is tried again next time.
void noteInJournal(Journal &j, const std::string &folder)
{
    earlierEntriesLocked(j); // what earlier runs noted, before this run writes
    if (!j.path.empty() && j.noted.insert(folder).second) {
        makeDirs(parentPath(j.path));
        if (appendToFile(j.path, journalLine(folder), 0600) != kOk) {
            j.noted.erase(folder);
        }
    }
}

// The folder as named and, when it leads elsewhere (a link on the way),
// where it leads: a sweep finds what was left there even once the link went.
void noteFolderAndWhereItLeads(Journal &j, const std::string &folder)
{
    noteInJournal(j, folder);
    const std::string real = realPath(folder);
    if (!real.empty() && real != folder) {
        noteInJournal(j, real);
    }
}

void noteHiddenEntry(const std::string &folder)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    ++j.live[folder];
    noteFolderAndWhereItLeads(j, folder);
}

// Appends one line to the journal (locked by the caller); false when none is
// kept or it could not be written.
bool appendJournalLine(Journal &j, const std::string &text)
{
    if (j.path.empty()) {
        return false;
    }
    earlierEntriesLocked(j);
    makeDirs(parentPath(j.path));
    return appendToFile(j.path, journalLine(text), 0600) == kOk;
}

// The hidden entry `path` is about to be made: noted before it exists, so
// that one a cut leaves before its identity was noted is told apart from a
// hidden name nobody here made.
void noteEntryToBeMade(const std::string &path)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    appendJournalLine(j, kPartLineTag + path);
}

void hiddenEntryGone(const std::string &folder)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    const auto it = j.live.find(folder);
    if (it != j.live.end() && --it->second <= 0) {
        j.live.erase(it);
    }
}

bool sameEntry(int fd, const std::string &path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Makes a hidden entry beside `target` through `make` (which creates the
// entry and returns an open descriptor, or -1 with errno) and holds it
// through `hold` (true when held; `drop` lets a hold go). A sweep that took
// the entry between its making and its hold is seen (the name no longer
// leads to it) and another name is tried. An entry that could not be held is
// removed again: nothing is left for a sweep that could not tell it apart.
template <typename Make, typename Hold, typename Drop>
Error makeHeldHidden(const std::string &target, Make make, Hold hold, Drop drop, int &fd, std::string &hidden)
{
    const std::string folder = parentPath(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = newHiddenCopyName();
        if (name.empty()) {
            return lastError();
        }
        hidden = joinPath(folder, name);
        noteEntryToBeMade(hidden);
        fd = make(hidden);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            const Error err = lastError();
            hidden.clear();
            return err;
        }
        const bool held = hold(fd);
        const int holdErr = errno;
        if (held && sameEntry(fd, hidden)) {
            noteMadeEntry(fd, hidden);
            return kOk;
        }
        if (held) {
            drop();
        } else if (sameEntry(fd, hidden)) {
            struct stat st {};
            const bool folderMade = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
            folderMade ? (void)::rmdir(hidden.c_str()) : (void)::unlink(hidden.c_str());
        }
        ::close(fd);
        fd = -1;
        if (!held && !heldByAnother(holdErr)) {
            hidden.clear();
            return fromErrno(holdErr);
        }
    }
    hidden.clear();
    return kAlreadyExists;
}

} // namespace

std::string newHiddenCopyName()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kRandomLength] = {};
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        return std::string();
    }
    std::string name = kHiddenCopyPrefix;
    for (unsigned char byte : random) {
        name += kLetters[byte % (sizeof kLetters - 1)];
    }
    return name;
}

bool isHiddenCopyName(const std::string &name)
{
    return name.size() == kPrefixLength + kRandomLength && name.compare(0, kPrefixLength, kHiddenCopyPrefix) == 0;
}

Error renameNoReplace(const std::string &hidden, const std::string &target)
{
    if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return kOk;
    }
    if (errno != EINVAL) {
        return errno == EEXIST ? kAlreadyExists : lastError();
    }
    // No RENAME_NOREPLACE here: a second name never replaces either.
    if (::link(hidden.c_str(), target.c_str()) == 0) {
        ::unlink(hidden.c_str());
        return kOk;
    }
    if (errno == EEXIST) {
        return kAlreadyExists;
    }
    // Neither (a folder, a file system without links): the last look is the best there is.
    if (entryExists(target)) {
        return kAlreadyExists;
    }
    return ::rename(hidden.c_str(), target.c_str()) == 0 ? kOk : lastError();
}

namespace {

// A name a hidden entry may take at the end: absolute, with a last part, and
// free now (it is looked at again when the entry takes it).
Error checkNewTarget(const std::string &target)
{
    if (!isAbsolutePath(target) || fileNamePart(target).empty()) {
        return kInvalidParameter;
    }
    return entryExists(target) ? kAlreadyExists : kOk;
}

} // namespace

HiddenFile::~HiddenFile()
{
    discard();
}

Error HiddenFile::create(const std::string &target)
{
    discard();
    if (const Error bad = checkNewTarget(target); bad != kOk) {
        return bad;
    }
    const std::string folder = parentPath(target);
    // An unnamed file is named through /proc (linking it by its descriptor
    // alone needs a privilege).
    if (g_unnamedAllowed.load() && ::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            target_ = target;
            return kOk;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return lastError();
        }
    }
    noteHiddenEntry(folder);
    // Written through this descriptor, so it is open for writing: its own
    // lock holds it wherever the file system has locks.
    const Error made = makeHeldHidden(
        target,
        [](const std::string &path) {
            return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        },
        [](int fd) { return takeExclusiveHold(fd); }, [] {}, fd_, hidden_);
    if (made != kOk) {
        hiddenEntryGone(folder);
        return made;
    }
    target_ = target;
    return kOk;
}

Error HiddenFile::publish(unsigned mode)
{
    if (fd_ < 0) {
        return kInvalidParameter;
    }
    Error err = kOk;
    if (::fchmod(fd_, mode_t(mode & 07777)) != 0 || ::fsync(fd_) != 0) {
        err = lastError();
    }
    if (err == kOk && hidden_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            err = errno == EEXIST ? kAlreadyExists : lastError();
        }
    } else if (err == kOk) {
        err = renameNoReplace(hidden_, target_);
        if (err == kOk) {
            hiddenEntryGone(parentPath(target_));
            hidden_.clear();
        }
    }
    if (err == kAlreadyExists) {
        return err; // still there, for another name
    }
    if (err != kOk) {
        discard();
        return err;
    }
    ::close(fd_);
    fd_ = -1;
    syncFolder(parentPath(target_));
    return kOk;
}

Error HiddenFile::retarget(const std::string &target)
{
    if (fd_ < 0 || !isAbsolutePath(target) || fileNamePart(target).empty() ||
        parentPath(target) != parentPath(target_)) {
        return kInvalidParameter;
    }
    target_ = target;
    return kOk;
}

void HiddenFile::discard()
{
    if (!hidden_.empty()) {
        if (fd_ >= 0 && sameEntry(fd_, hidden_)) {
            ::unlink(hidden_.c_str());
        }
        hiddenEntryGone(parentPath(hidden_));
        hidden_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

HiddenFolder::~HiddenFolder()
{
    discard();
}

Error HiddenFolder::create(const std::string &target)
{
    discard();
    if (const Error bad = checkNewTarget(target); bad != kOk) {
        return bad;
    }
    const Error made = make(parentPath(target));
    if (made == kOk) {
        target_ = target;
    }
    return made;
}

Error HiddenFolder::createStaging(const std::string &folder)
{
    discard();
    if (!isAbsolutePath(folder)) {
        return kInvalidParameter;
    }
    return make(normalizePath(folder));
}

Error HiddenFolder::make(const std::string &folder)
{
    noteHiddenEntry(folder);
    const Error made = makeHeldHidden(
        joinPath(folder, "x"),
        [](const std::string &path) {
            if (::mkdir(path.c_str(), 0700) != 0) {
                return -1;
            }
            return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        },
        [this](int fd) {
            if (!hold_.take(fd)) {
                return false;
            }
            if (!hold_.intact()) { // emptied by a sweep meanwhile: another name
                hold_.release();
                errno = EWOULDBLOCK;
                return false;
            }
            if (hold_.byHoldFile()) {
                // It stays in the folder should a cut fall between the
                // folder taking its name and the hold's release.
                noteMadeEntry(hold_.holdFd(), joinPath(hidden_, hold_.holdName()));
            }
            return true;
        },
        [this] { hold_.release(); }, fd_, hidden_);
    if (made != kOk) {
        hiddenEntryGone(folder);
    }
    return made;
}

Error HiddenFolder::publish(unsigned mode)
{
    if (fd_ < 0 || hidden_.empty() || target_.empty()) {
        return kInvalidParameter;
    }
    Error err = kOk;
    if (::fchmod(fd_, mode_t(mode & 07777)) != 0 || ::syncfs(fd_) != 0) {
        err = lastError();
    }
    // A hold file goes once the folder has its name: should that moment be
    // cut off, the journal leads the next sweep to it.
    const bool holdFile = hold_.byHoldFile();
    if (err == kOk && holdFile) {
        noteHiddenEntry(target_);
    }
    if (err == kOk) {
        err = renameNoReplace(hidden_, target_);
    }
    if (err != kOk) {
        if (holdFile) {
            hiddenEntryGone(target_);
        }
        discard();
        return err;
    }
    hold_.release();
    if (holdFile) {
        hiddenEntryGone(target_);
    }
    hiddenEntryGone(parentPath(target_));
    hidden_.clear();
    ::close(fd_);
    fd_ = -1;
    syncFolder(parentPath(target_));
    return kOk;
}

void HiddenFolder::discard()
{
    if (!hidden_.empty()) {
        if (fd_ >= 0 && sameEntry(fd_, hidden_)) {
            hold_.release();
            removeOwnTree(hidden_);
        }
        hiddenEntryGone(parentPath(hidden_));
        hidden_.clear();
    }
    hold_.release();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Error writeNewFileUnseen(const std::string &target, const std::string &data)
{
    HiddenFile file;
    if (const Error made = file.create(target); made != kOk) {
        return made;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(file.fd(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? lastError() : kDiskFull;
        }
        done += std::size_t(n);
        hidden_detail::pieceWritten(done);
    }
    return file.publish(modeAfterUmask(0666));
}

void noteMadeEntry(int fd, const std::string &path)
{
    EntryMark mark;
    if (fd < 0 || markOfFd(fd, mark) != 0 || !isJournalFolder(path)) {
        return;
    }
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    noteInJournal(j, parentPath(path));
    appendJournalLine(j, kMadeLineTag + entryMarkText(mark) + " " + path);
}

EarlierEntryLook lookAtEarlierEntry(const std::string &path, const EntryMark &now)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    const EarlierEntries &earlier = earlierEntriesLocked(j);
    const auto it = earlier.made.find({now.dev, now.ino});
    if (it != earlier.made.end() && sameIdentity(it->second, now)) {
        return it->second.hasBirth && now.hasBirth ? EarlierEntryLook::Made : EarlierEntryLook::NoBirthTime;
    }
    if (earlier.madePaths.count(path)) {
        return EarlierEntryLook::Replaced;
    }
    return earlier.parts.count(path) ? EarlierEntryLook::MadeButNotNoted : EarlierEntryLook::NotNoted;
}

void noteHiddenCopyFolder(const std::string &folder)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    noteInJournal(j, folder);
}

void setHiddenCopyJournal(const std::string &path)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    j.path = path;
    j.noted.clear();
    j.earlierRead = false;
    j.earlier = EarlierEntries();
}

namespace {

const char *whyLeftAlone(EarlierEntryLook look)
{
    switch (look) {
    case EarlierEntryLook::MadeButNotNoted:
        return "a copy of an earlier run made it and was cut off before it noted what it made";
    case EarlierEntryLook::NoBirthTime:
        return "the file system keeps no birth time to tell it from a new entry of that inode";
    case EarlierEntryLook::Replaced:
        return "another entry than the one a copy of an earlier run made there";
    case EarlierEntryLook::NotNoted:
    case EarlierEntryLook::Made:
        break;
    }
    return "no copy of this program's noted it in its journal";
}

// Removes what cut-off copies left in `folder`: only a hidden entry that the
// journal noted an earlier run made, still that entry (kind, device, inode
// and birth time) and held by nobody. `left` counts those that stay (held,
// or not to be looked at). Every other entry with a hidden name is left
// alone and told in `report`, and so is every removal.
std::size_t sweepFolder(const std::string &folder, std::size_t &left, SweepReport *report)
{
    left = 0;
    if (!isJournalFolder(folder)) {
        return 0;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return 0;
    }
    DIR *dir = ::fdopendir(::dup(dirFd));
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> names;
    while (dirent *entry = ::readdir(dir)) {
        if (isHiddenCopyName(entry->d_name) || isGoneName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    const auto leaveAlone = [report](const std::string &path, const std::string &why) {
        if (report) {
            report->leftAlone.push_back({path, why});
        }
    };
    std::size_t removed = 0;
    const uid_t me = ::geteuid();
    for (const std::string &name : names) {
        const std::string path = joinPath(folder, name);
        EntryMark mark;
        struct stat st {};
        if (markAt(dirFd, name, mark) != 0 || ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (isGoneName(name)) {
            // Only the record of its move gives it back or finishes it; one
            // of this run's moves is at work on it now.
            if (!goneNameLive(path)) {
                leaveAlone(path, "a source on its way out whose move has no record");
            }
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            leaveAlone(path, "a link no copy of this program's made");
            continue;
        }
        if (st.st_uid != me || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
            leaveAlone(path, "not a file or folder of this user's");
            continue;
        }
        const EarlierEntryLook look = lookAtEarlierEntry(path, mark);
        if (look != EarlierEntryLook::Made) {
            leaveAlone(path, whyLeftAlone(look));
            continue;
        }
        const bool folderEntry = S_ISDIR(st.st_mode);
        const int fd = openForHoldLook(dirFd, name, folderEntry);
        if (fd < 0) {
            ++left;
            continue;
        }
        // A copy that still runs holds it.
        bool gone = false;
        EntryMark opened;
        if (lookAtHold(fd, folderEntry) == HoldLook::Free && sameEntryAt(fd, dirFd, name) && markOfFd(fd, opened) == 0 &&
            sameIdentity(mark, opened)) {
            gone = folderEntry ? removeOwnTreeAt(dirFd, name) : ::unlinkat(dirFd, name.c_str(), 0) == 0;
        }
        if (gone) {
            ++removed;
            if (report) {
                report->removed.push_back(
                    {path, folderEntry ? "a folder copy cut off in an earlier run (noted in its journal)"
                                       : "a file copy cut off in an earlier run (noted in its journal)"});
            }
        } else {
            ++left;
        }
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

} // namespace

std::size_t sweepHiddenCopies(const std::string &folder)
{
    std::size_t left = 0;
    return sweepFolder(folder, left, nullptr);
}

namespace {

// Writes the journal afresh (its lock held by the caller) with what a later
// start still needs: the folders noted in this run (j.noted), the records
// that are still there or belong to moves that run now, the entries noted as
// made that still stand where they were noted, the same entries (what a
// start leaves, held by a copy that runs, is found by the next one), and the
// notes of entries about to be made where an entry stands. An entry that
// went is dropped; an empty journal is removed. `listedFolders` and
// `listedRecords` get what the journal listed before.
void compactJournalLocked(Journal &j, std::vector<std::string> *listedFolders, std::vector<std::string> *listedRecords)
{
    earlierEntriesLocked(j);
    hidden_detail::JournalReader reader;
    feedJournal(j.path, reader);
    const std::vector<std::string> folders = reader.take();
    const std::vector<std::string> records = reader.takeRecords();
    if (listedFolders) {
        *listedFolders = folders;
    }
    if (listedRecords) {
        *listedRecords = records;
    }
    std::string now;
    for (const std::string &folder : j.noted) {
        now += journalLine(folder);
    }
    std::set<std::string> stillListed(j.liveRecords.begin(), j.liveRecords.end());
    for (const std::string &record : records) {
        if (entryExists(joinPath(recordsFolderOf(j.path), record))) {
            stillListed.insert(record);
        }
    }
    for (const std::string &record : stillListed) {
        now += journalLine(kRecordLineTag + record);
    }
    std::set<std::string> kept;
    for (const hidden_detail::MadeEntry &made : reader.takeMade()) {
        EntryMark there;
        const std::string line = kMadeLineTag + entryMarkText(made.mark) + " " + made.path;
        if (markAt(AT_FDCWD, made.path, there) == 0 && sameIdentity(made.mark, there) && kept.insert(line).second) {
            now += journalLine(line);
        }
    }
    for (const std::string &part : reader.takeParts()) {
        struct stat st {};
        if (::lstat(part.c_str(), &st) == 0 && kept.insert(kPartLineTag + part).second) {
            now += journalLine(kPartLineTag + part);
        }
    }
    if (now.empty()) {
        ::unlink(j.path.c_str());
    } else if (writeFileAtomic(j.path, now) != kOk) {
        j.noted.clear(); // each is written again with its folder's next entry
    }
}

} // namespace

std::size_t sweepHiddenCopyLeftovers(const std::vector<std::string> &folders, SweepReport *report)
{
    std::set<std::string> todo(folders.begin(), folders.end());
    std::vector<std::string> records;
    std::string recordsFolder;
    {
        // The journal starts again with the folders written to right now and
        // the records of the moves that run now, so a copy or move still
        // running is found should it be cut off later; what earlier runs
        // made is read first (earlierEntriesLocked).
        Journal &j = journal();
        std::lock_guard<std::mutex> lock(j.mutex);
        if (!j.path.empty()) {
            std::vector<std::string> listed;
            j.noted.clear();
            for (const auto &live : j.live) {
                j.noted.insert(live.first);
            }
            compactJournalLocked(j, &listed, &records);
            todo.insert(listed.begin(), listed.end());
            recordsFolder = recordsFolderOf(j.path);
        }
    }
    std::size_t removed = 0;
    // The moves cut off once their copies were whole: finished first, so a
    // source on its way out gets its name back before the folders are swept.
    if (!recordsFolder.empty()) {
        std::vector<std::string> held; // by a move of another program that runs now: still listed
        for (RecordedMoveOutcome &outcome : finishRecordedMoves(recordsFolder, records, held)) {
            removed += outcome.finished.verdict == MoveVerdict::Finish ? 1 : 0;
            if (report) {
                report->moves.push_back(std::move(outcome));
            }
        }
    }
    for (const std::string &folder : todo) {
        std::size_t left = 0;
        removed += sweepFolder(folder, left, report);
        if (left > 0) {
            // Still held (a copy of another program that runs now) or not to
            // be looked at: the next start looks again.
            Journal &j = journal();
            std::lock_guard<std::mutex> lock(j.mutex);
            noteInJournal(j, folder);
        }
    }
    // What this sweep removed is no longer noted.
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    if (!j.path.empty()) {
        compactJournalLocked(j, nullptr, nullptr);
    }
    return removed;
}

namespace hidden_detail {

std::string moveRecordsFolder()
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    return recordsFolderOf(j.path);
}

bool listMoveRecord(const std::string &name)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    if (j.path.empty()) {
        return false;
    }
    earlierEntriesLocked(j);
    makeDirs(parentPath(j.path));
    if (appendToFile(j.path, journalLine(kRecordLineTag + name), 0600) != kOk) {
        return false;
    }
    j.liveRecords.insert(name);
    return true;
}

void moveRecordEnded(const std::string &name)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    j.liveRecords.erase(name);
}

void goneNameTaken(const std::string &path, bool taken)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    if (taken) {
        j.liveGone.insert(path);
    } else {
        j.liveGone.erase(path);
    }
}

} // namespace hidden_detail

namespace hidden_detail {

void allowUnnamedFiles(bool allowed)
{
    g_unnamedAllowed.store(allowed);
}

void setPieceHook(PieceHook hook)
{
    g_pieceHook.store(hook);
}

void pieceWritten(std::uint64_t written)
{
    if (const PieceHook hook = g_pieceHook.load()) {
        hook(written);
    }
}

std::string journalLine(const std::string &folder)
{
    std::string line;
    for (char c : folder) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\n') {
            line += "\\n";
        } else {
            line += c;
        }
    }
    return line + "\n";
}

JournalReader::JournalReader(std::size_t maxLine) : maxLine_(maxLine) {}

void JournalReader::feed(const char *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (!escaped_ && c == '\n') {
            endLine();
            continue;
        }
        escaped_ = !escaped_ && c == '\\';
        if (overlong_) {
            continue;
        }
        if (line_.size() >= maxLine_) {
            overlong_ = true; // skipped up to its end, alone
            line_.clear();
            line_.shrink_to_fit();
            continue;
        }
        line_ += c;
    }
}

void JournalReader::endLine()
{
    if (!overlong_) {
        std::string folder;
        for (std::size_t i = 0; i < line_.size(); ++i) {
            const char c = line_[i];
            if (c == '\\' && i + 1 < line_.size()) {
                folder += line_[++i] == 'n' ? '\n' : line_[i];
            } else {
                folder += c;
            }
        }
        if (isJournalFolder(folder)) {
            folders_.push_back(folder);
        } else if (isRecordLine(folder)) {
            records_.push_back(folder.substr(sizeof kRecordLineTag - 1));
        } else {
            readEntryLine(folder);
        }
    }
    line_.clear();
    overlong_ = false;
    escaped_ = false;
}

std::vector<std::string> JournalReader::take()
{
    std::vector<std::string> out;
    out.swap(folders_);
    return out; // a last line without its end was cut off: not taken
}

std::vector<std::string> JournalReader::takeRecords()
{
    std::vector<std::string> out;
    out.swap(records_);
    return out;
}

void JournalReader::readEntryLine(const std::string &line)
{
    const std::size_t partTag = sizeof kPartLineTag - 1;
    const std::size_t madeTag = sizeof kMadeLineTag - 1;
    if (line.compare(0, partTag, kPartLineTag) == 0) {
        const std::string path = line.substr(partTag);
        if (isJournalFolder(path)) {
            parts_.push_back(path);
        }
        return;
    }
    if (line.compare(0, madeTag, kMadeLineTag) != 0) {
        return;
    }
    // "made:" the mark's six fields, a blank and the path.
    std::size_t at = madeTag;
    for (int field = 0; field < 6 && at != std::string::npos; ++field) {
        at = line.find(' ', at);
        at = at == std::string::npos ? at : at + 1;
    }
    if (at == std::string::npos) {
        return;
    }
    MadeEntry made;
    made.path = line.substr(at);
    if (readEntryMark(line.substr(madeTag, at - 1 - madeTag), made.mark) && made.mark.kind != 0 &&
        isJournalFolder(made.path)) {
        made_.push_back(std::move(made));
    }
}

std::vector<MadeEntry> JournalReader::takeMade()
{
    std::vector<MadeEntry> out;
    out.swap(made_);
    return out;
}

std::vector<std::string> JournalReader::takeParts()
{
    std::vector<std::string> out;
    out.swap(parts_);
    return out;
}

std::vector<std::string> journalFolders(const std::string &text, std::size_t maxLine)
{
    JournalReader reader(maxLine);
    reader.feed(text.data(), text.size());
    return reader.take();
}

std::vector<std::string> journalRecords(const std::string &text, std::size_t maxLine)
{
    JournalReader reader(maxLine);
    reader.feed(text.data(), text.size());
    return reader.takeRecords();
}

} // namespace hidden_detail

} // namespace platform
