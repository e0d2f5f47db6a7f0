#include "platform/fs/HiddenCopy.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/Paths.h"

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

using hidden_detail::journalFolders;
using hidden_detail::journalLine;

constexpr std::size_t kPrefixLength = sizeof kHiddenCopyPrefix - 1;
constexpr std::size_t kRandomLength = 12;
constexpr std::size_t kJournalMaxBytes = 4u << 20;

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
};

Journal &journal()
{
    static Journal *j = new Journal; // never destroyed: copies may run while the program ends
    return *j;
}

// Notes that a hidden entry is being made in `folder`, before it is made.
void noteHiddenEntry(const std::string &folder)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    ++j.live[folder];
    if (!j.path.empty() && j.noted.insert(folder).second) {
        makeDirs(parentPath(j.path));
        appendToFile(j.path, journalLine(folder), 0600);
    }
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

std::string randomName()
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

bool sameEntry(int fd, const std::string &path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

bool sameEntryAt(int fd, int dirFd, const std::string &name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool lockNow(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool entryExists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Makes a hidden entry beside `target` through `make` (which creates the
// entry and returns an open descriptor, or -1 with errno) and locks it. A
// sweep that took the entry between its making and its lock is seen (the
// name no longer leads to it) and another name is tried.
template <typename Make>
Error makeLockedHidden(const std::string &target, Make make, int &fd, std::string &hidden)
{
    const std::string folder = parentPath(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = randomName();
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
        if (lockNow(fd) && sameEntry(fd, hidden)) {
            return kOk;
        }
        ::close(fd);
        fd = -1;
    }
    hidden.clear();
    return kAlreadyExists;
}

} // namespace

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
    const Error made = makeLockedHidden(
        target,
        [](const std::string &path) {
            return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        },
        fd_, hidden_);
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
    const std::string folder = parentPath(target);
    noteHiddenEntry(folder);
    const Error made = makeLockedHidden(
        target,
        [](const std::string &path) {
            if (::mkdir(path.c_str(), 0700) != 0) {
                return -1;
            }
            return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        },
        fd_, hidden_);
    if (made != kOk) {
        hiddenEntryGone(folder);
        return made;
    }
    target_ = target;
    return kOk;
}

Error HiddenFolder::publish(unsigned mode)
{
    if (fd_ < 0 || hidden_.empty()) {
        return kInvalidParameter;
    }
    Error err = kOk;
    if (::fchmod(fd_, mode_t(mode & 07777)) != 0 || ::syncfs(fd_) != 0) {
        err = lastError();
    }
    if (err == kOk) {
        err = renameNoReplace(hidden_, target_);
    }
    if (err != kOk) {
        discard();
        return err;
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
            removeOwnTree(hidden_);
        }
        hiddenEntryGone(parentPath(hidden_));
        hidden_.clear();
    }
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

void setHiddenCopyJournal(const std::string &path)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    j.path = path;
    j.noted.clear();
}

std::size_t sweepHiddenCopies(const std::string &folder)
{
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
        if (isHiddenCopyName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    std::size_t removed = 0;
    const uid_t me = ::geteuid();
    for (const std::string &name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
            continue; // only what this user's copies make
        }
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
        const int fd = ::openat(dirFd, name.c_str(), flags);
        if (fd < 0) {
            continue;
        }
        // A copy that still runs holds the lock.
        if (lockNow(fd) && sameEntryAt(fd, dirFd, name)) {
            const bool gone = S_ISDIR(st.st_mode) ? removeOwnTreeAt(dirFd, name)
                                                  : ::unlinkat(dirFd, name.c_str(), 0) == 0;
            removed += gone ? 1 : 0;
        }
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

std::size_t sweepHiddenCopyLeftovers(const std::vector<std::string> &folders)
{
    std::set<std::string> todo(folders.begin(), folders.end());
    {
        // The journal starts again with the folders written to right now,
        // so a copy still running is found should it be cut off later.
        Journal &j = journal();
        std::lock_guard<std::mutex> lock(j.mutex);
        if (!j.path.empty()) {
            std::string text;
            if (readWholeFile(j.path, text, kJournalMaxBytes, FinalLink::Refuse) == kOk) {
                for (const std::string &folder : journalFolders(text)) {
                    todo.insert(folder);
                }
            }
            std::string now;
            j.noted.clear();
            for (const auto &live : j.live) {
                now += journalLine(live.first);
                j.noted.insert(live.first);
            }
            if (now.empty()) {
                ::unlink(j.path.c_str());
            } else {
                writeFileAtomic(j.path, now);
            }
        }
    }
    std::size_t removed = 0;
    for (const std::string &folder : todo) {
        removed += sweepHiddenCopies(folder);
    }
    return removed;
}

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

std::vector<std::string> journalFolders(const std::string &text)
{
    std::vector<std::string> folders;
    std::string folder;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            if (isJournalFolder(folder)) {
                folders.push_back(folder);
            }
            folder.clear();
        } else if (c == '\\' && i + 1 < text.size()) {
            folder += text[++i] == 'n' ? '\n' : text[i];
        } else {
            folder += c;
        }
    }
    return folders; // a last line without its end was cut off: not taken
}

} // namespace hidden_detail

} // namespace platform
