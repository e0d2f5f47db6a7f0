#include "platform/fs/HiddenCopy.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/EntryHold.h"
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

// The journal and the folders that hold a hidden entry now.
struct Journal {
    std::mutex mutex;
    std::string path;                   // "" = kept nowhere
    std::set<std::string> noted;        // written to the journal since it began
    std::map<std::string, int> live;    // folder -> hidden entries being written there
    std::set<std::string> liveRecords;  // records of moves that run now
    std::set<std::string> liveGone;     // sources on their way out in this run
};

const char kRecordLineTag[] = "move:";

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

// Notes that a hidden entry is being made in `folder`, before it is made.
// Writes `folder` to the journal `j` (locked by the caller) unless it is
// there already. A line that could not be written is tried again next time.
void noteInJournal(Journal &j, const std::string &folder)
{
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
}

namespace {

// Removes what cut-off copies left in `folder`; `left` counts the hidden
// entries of this user's that stay (held, or not to be looked at). What
// bears a hidden name but is no copy of this program's (a link, a source on
// its way out whose record is not there) is left alone and told in `report`.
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
    std::size_t removed = 0;
    const uid_t me = ::geteuid();
    for (const std::string &name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (isGoneName(name)) {
            // Only the record of its move gives it back or finishes it; one
            // of this run's moves is at work on it now.
            if (report && !goneNameLive(joinPath(folder, name))) {
                report->leftAlone.push_back({joinPath(folder, name), "a source on its way out whose move has no record"});
            }
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (report) {
                report->leftAlone.push_back({joinPath(folder, name), "a link no copy of this program's made"});
            }
            continue;
        }
        if (st.st_uid != me || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
            continue; // only what this user's copies make
        }
        const bool folderEntry = S_ISDIR(st.st_mode);
        const int fd = openForHoldLook(dirFd, name, folderEntry);
        if (fd < 0) {
            continue;
        }
        // A copy that still runs holds it.
        bool gone = false;
        if (lookAtHold(fd, folderEntry) == HoldLook::Free && sameEntryAt(fd, dirFd, name)) {
            gone = folderEntry ? removeOwnTreeAt(dirFd, name) : ::unlinkat(dirFd, name.c_str(), 0) == 0;
        }
        removed += gone ? 1 : 0;
        left += gone ? 0 : 1;
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

// The folders and the move records of the journal at `path`, read a piece
// at a time: a journal of any length gives every whole line it holds.
void readJournal(const std::string &path, std::vector<std::string> &folders, std::vector<std::string> &records)
{
    int fd = -1;
    if (openRegularFile(path, fd, nullptr, FinalLink::Refuse) != kOk) {
        return;
    }
    hidden_detail::JournalReader reader;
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
    folders = reader.take();
    records = reader.takeRecords();
}

} // namespace

std::size_t sweepHiddenCopies(const std::string &folder)
{
    std::size_t left = 0;
    return sweepFolder(folder, left, nullptr);
}

std::size_t sweepHiddenCopyLeftovers(const std::vector<std::string> &folders, SweepReport *report)
{
    std::set<std::string> todo(folders.begin(), folders.end());
    std::vector<std::string> records;
    std::string recordsFolder;
    {
        // The journal starts again with the folders written to right now and
        // the records of the moves that run now, so a copy or move still
        // running is found should it be cut off later.
        Journal &j = journal();
        std::lock_guard<std::mutex> lock(j.mutex);
        if (!j.path.empty()) {
            std::vector<std::string> listed;
            readJournal(j.path, listed, records);
            todo.insert(listed.begin(), listed.end());
            recordsFolder = recordsFolderOf(j.path);
            std::string now;
            j.noted.clear();
            for (const auto &live : j.live) {
                now += journalLine(live.first);
                j.noted.insert(live.first);
            }
            // The records about to be finished stay listed too: a start cut
            // off while it finishes them leaves them to the next one.
            std::set<std::string> stillListed(j.liveRecords.begin(), j.liveRecords.end());
            for (const std::string &record : records) {
                if (entryExists(joinPath(recordsFolderOf(j.path), record))) {
                    stillListed.insert(record);
                }
            }
            for (const std::string &record : stillListed) {
                now += journalLine(kRecordLineTag + record);
            }
            if (now.empty()) {
                ::unlink(j.path.c_str());
            } else if (writeFileAtomic(j.path, now) != kOk) {
                j.noted.clear(); // each is written again with its folder's next entry
            }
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
