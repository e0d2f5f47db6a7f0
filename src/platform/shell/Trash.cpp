/*
 * Moves items into a freedesktop Trash, lists them and puts them back. moveToTrash checks the
 * path, picks the home Trash or one at the top of the item's filesystem, and hands over to
 * trashInto, which writes the record first and moves the item second, so that the record claims
 * the name. listTrash and readTrashInfo go the other way, from record to TrashEntry, and
 * restoreFromTrash moves the item out before it deletes the record. Nothing is remembered between
 * calls: the folders on disk hold the whole state, and other programs may change them meanwhile.
 */
#include "platform/shell/Trash.h"

#include "platform/UrlPart.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileOps.h"
#include "platform/HexDigit.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char kInfoSuffix[] = ".trashinfo";
const char kInfoHeader[] = "[Trash Info]";
constexpr std::size_t kMaxInfoBytes = 64 * 1024;
// Bounds the search for a free name in trashInto, whose last try is "<name>.10000".
constexpr int kMaxNameTries = 10000;

// "/a/b/" -> ("/a", "b"), without any other rewriting (blanks are kept).
void splitPath(const std::string &path, std::string &parent, std::string &name)
{
    std::string p = path;
    // The root "/" keeps its only slash and so ends up with an empty name, which isUsableEntryName
    // refuses.
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const std::size_t slash = p.rfind('/');
    parent = slash == 0 ? std::string("/") : p.substr(0, slash);
    name = p.substr(slash + 1);
}

// Compares whole parts between slashes: "/a/../b" is caught, while "/a..b" is an ordinary name and
// passes.
bool hasDotDotPart(const std::string &path)
{
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) {
            next = path.size();
        }
        if (path.compare(pos, next - pos, "..") == 0 && next - pos == 2) {
            return true;
        }
        pos = next + 1;
    }
    return false;
}

std::string nowText()
{
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

// Uses lstat, so a symbolic link fails the test even when it leads to a folder of ours.
bool isOwnPrivateFolder(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Creates `path` (mode 0700) when missing; true when it is a real folder of ours.
bool ensurePrivateFolder(const std::string &path)
{
    // An existing entry is no failure yet: the check below decides whether it is a real folder of
    // this user or something else under that name.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return isOwnPrivateFolder(path);
}

bool ensureTrashLayout(const std::string &trash)
{
    // The Trash folder comes first because mkdir creates one level at a time and does not make
    // missing parents.
    return ensurePrivateFolder(trash) && ensurePrivateFolder(trash + "/files") &&
           ensurePrivateFolder(trash + "/info");
}

// A shared ".Trash" at a filesystem's top: a real folder with the sticky bit.
bool isSharedTrashTop(const std::string &path)
{
    struct stat st {};
    // The sticky bit matters because many users write here: it keeps them from renaming or
    // deleting each other's folders.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

std::string uidText()
{
    return std::to_string(::getuid());
}

// The top folder of the filesystem that holds `folder` (an existing folder).
std::string filesystemTop(const std::string &folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return std::string();
    }
    std::string top = folder;
    // Climbs while the parent is on the same device. For "/mnt/usb/docs" on a disk mounted at
    // "/mnt/usb", the device changes at "/mnt", so the result is "/mnt/usb".
    while (top != "/") {
        const std::string up = parentPath(top);
        struct stat upSt {};
        if (up.empty() || ::stat(up.c_str(), &upSt) != 0 || upSt.st_dev != st.st_dev) {
            break;
        }
        top = up;
    }
    return top;
}

// The Trash folder to use at a filesystem's top, created when needed; "" when none can be used.
std::string topTrashFor(const std::string &top)
{
    const std::string shared = joinPath(top, ".Trash");
    // The shared folder is preferred, but when our own folder in it cannot be set up, control
    // falls through to ".Trash-<uid>" instead of failing.
    if (isSharedTrashTop(shared)) {
        const std::string mine = joinPath(shared, uidText());
        if (ensureTrashLayout(mine)) {
            return mine;
        }
    }
    const std::string own = joinPath(top, ".Trash-" + uidText());
    return ensureTrashLayout(own) ? own : std::string();
}

// The filesystem top a top-folder Trash belongs to ("" for the home Trash).
std::string topOfTrash(const std::string &trashDir)
{
    // The home Trash has to be told apart first: it lacks the ".Trash-" prefix and would otherwise
    // be taken for the shared layout and given a wrong top.
    if (pathsEqual(trashDir, homeTrashDir())) {
        return std::string();
    }
    const std::string parent = parentPath(trashDir);
    if (fileNamePart(trashDir).rfind(".Trash-", 0) == 0) {
        return parent;
    }
    return parentPath(parent); // <top>/.Trash/<uid>
}

// Accepts exactly one path component, so that a name appended to "files/" or "info/" stays
// directly inside that folder.
bool isUsableEntryName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Reserves a free name by creating its record exclusively, then moves the
// item in. The record is removed again when the move fails.
Error trashInto(const std::string &trash, const std::string &item, const std::string &recordedPath,
                TrashEntry *entry)
{
    std::string parent;
    std::string base;
    splitPath(item, parent, base);
    // Taken once, before the loop, so that the record and the returned entry carry the same date
    // whichever name is used.
    const std::string date = nowText();
    const std::string text = trashInfoText(recordedPath, date);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        // The first try keeps the plain name and later ones add a number: "a.txt", "a.txt.2",
        // "a.txt.3".
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        TrashEntry e;
        e.trashDir = trash;
        e.name = name;
        const std::string info = e.infoPath();
        // O_EXCL makes creation fail when the record exists, so two programs trashing the same
        // name at once cannot both claim it.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return lastError();
        }
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(info.c_str());
            return kDiskFull;
        }
        // RENAME_NOREPLACE is needed because files/ may hold an item of this name that has no
        // record; a plain rename could overwrite it.
        if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, e.filesPath().c_str(), RENAME_NOREPLACE) == 0) {
            if (entry) {
                // A relative recordedPath belongs to a top-folder Trash; the entry still gets the
                // absolute path, as readTrashInfo would give it.
                e.originalPath = recordedPath[0] == '/' ? recordedPath : joinPath(topOfTrash(trash), recordedPath);
                e.deletionDate = date;
                *entry = e;
            }
            return kOk;
        }
        // Saved before unlink, which may change errno.
        const int err = errno;
        ::unlink(info.c_str());
        // EEXIST means that the name is taken under files/ only, so the next number is tried;
        // other errors would not go away with another name.
        if (err != EEXIST) {
            return fromErrno(err);
        }
    }
    return kAlreadyExists;
}

} // namespace

std::string TrashEntry::filesPath() const
{
    return trashDir + "/files/" + name;
}

std::string TrashEntry::infoPath() const
{
    return trashDir + "/info/" + name + kInfoSuffix;
}

std::string homeTrashDir()
{
    return joinPath(localAppData(), "Trash");
}

std::vector<std::string> trashDirs()
{
    std::vector<std::string> out;
    // Adds a folder once, since the mount table can name the same mount point more than once, and
    // skips folders that do not exist or are not ours.
    auto addIfThere = [&out](const std::string &dir) {
        if (!isOwnPrivateFolder(dir)) {
            return;
        }
        for (const std::string &known : out) {
            if (known == dir) {
                return;
            }
        }
        out.push_back(dir);
    };
    addIfThere(homeTrashDir());
    FILE *mounts = ::setmntent("/proc/self/mounts", "r");
    // Without a mount table the home Trash, if there is one, is still reported.
    if (!mounts) {
        return out;
    }
    mntent m {};
    // Holds the strings that the fields of `m` point to; each round overwrites them, so mnt_dir is
    // copied before use.
    char buf[4096];
    while (::getmntent_r(mounts, &m, buf, sizeof buf)) {
        const std::string top = m.mnt_dir;
        const std::string shared = joinPath(top, ".Trash");
        if (isSharedTrashTop(shared)) {
            addIfThere(joinPath(shared, uidText()));
        }
        addIfThere(joinPath(top, ".Trash-" + uidText()));
    }
    ::endmntent(mounts);
    return out;
}

Error moveToTrash(const std::string &path, TrashEntry *entry)
{
    if (!isOperandPath(path)) {
        return kInvalidParameter;
    }
    std::string parent;
    std::string name;
    splitPath(path, parent, name);
    if (!isUsableEntryName(name)) {
        return kInvalidParameter;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return lastError();
    }
    // An entry its folder keeps (a read-only disk, no rights) is told as such,
    // not as whatever the move into the Trash would run into first.
    if (const Error blocked = entryRemovalBlocked(path); blocked != kOk) {
        return blocked;
    }
    char real[PATH_MAX];
    // Only the parent is resolved. Resolving the whole path would follow a symbolic link and trash
    // its target instead of the link.
    if (!::realpath(parent.c_str(), real)) {
        return lastError();
    }
    const std::string original = joinPath(real, name);
    const std::string home = homeTrashDir();
    for (const std::string &trash : trashDirs()) {
        if (pathIsSameOrInside(original, trash) || pathIsSameOrInside(trash, original)) {
            return kInvalidParameter; // a Trash is not trashed, nor anything holding one
        }
    }
    // trashDirs() lists only folders that exist, so the home Trash is checked again by its path:
    // it may be created just below, and a folder holding it cannot be moved into itself.
    if (pathIsSameOrInside(home, original)) {
        return kInvalidParameter;
    }
    // A rename works only within one filesystem, which is why the Trash is chosen by where the
    // item lies.
    if (sameFilesystem(original, home)) {
        if (!makeDirs(localAppData()) || !ensureTrashLayout(home)) {
            return kAccessDenied;
        }
        return trashInto(home, original, original, entry);
    }
    const std::string top = filesystemTop(real);
    const std::string trash = top.empty() ? std::string() : topTrashFor(top);
    if (trash.empty()) {
        return kAccessDenied;
    }
    // Cuts off the top and its slash: "/mnt/usb/docs/a.txt" with top "/mnt/usb" (8 characters) is
    // cut at 9 and gives "docs/a.txt". The root is itself the slash, so just one character goes.
    const std::string relative = top == "/" ? original.substr(1) : original.substr(top.size() + 1);
    return trashInto(trash, original, relative, entry);
}

std::vector<TrashEntry> listTrash(const std::string &trashDir)
{
    std::vector<TrashEntry> out;
    DIR *dir = ::opendir((trashDir + "/info").c_str());
    if (!dir) {
        return out;
    }
    const std::size_t suffixLen = sizeof kInfoSuffix - 1;
    while (dirent *d = ::readdir(dir)) {
        const std::string file = d->d_name;
        // A file called just ".trashinfo" is skipped too, as it would leave an empty item name.
        if (file.size() <= suffixLen || file.compare(file.size() - suffixLen, suffixLen, kInfoSuffix) != 0) {
            continue;
        }
        TrashEntry e;
        if (readTrashInfo(trashDir, file.substr(0, file.size() - suffixLen), e) != kOk) {
            continue;
        }
        struct stat st {};
        // lstat keeps trashed links whose target is gone; a record without its item is left out.
        if (::lstat(e.filesPath().c_str(), &st) == 0) {
            out.push_back(e);
        }
    }
    ::closedir(dir);
    return out;
}

Error readTrashInfo(const std::string &trashDir, const std::string &name, TrashEntry &out)
{
    if (!isUsableEntryName(name)) {
        return kInvalidParameter;
    }
    TrashEntry e;
    e.trashDir = trashDir;
    e.name = name;
    struct stat st {};
    if (::stat(e.infoPath().c_str(), &st) != 0) {
        return lastError();
    }
    // Checked before reading, because opening a FIFO could block.
    if (!S_ISREG(st.st_mode)) {
        return kInvalidData;
    }
    std::string text;
    const Error read = readWholeFile(e.infoPath(), text, kMaxInfoBytes);
    if (read != kOk) {
        return read;
    }
    bool inGroup = false;
    bool sawGroup = false;
    std::string recorded;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            // Any other "[...]" line ends the group, so keys of foreign groups are ignored.
            inGroup = line == kInfoHeader;
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) {
            continue;
        }
        // The first non-empty value wins and later repeats are ignored. A missing date is accepted
        // and stays empty, whereas a missing path makes the record invalid.
        if (line.rfind("Path=", 0) == 0 && recorded.empty()) {
            recorded = line.substr(5);
        } else if (line.rfind("DeletionDate=", 0) == 0 && e.deletionDate.empty()) {
            e.deletionDate = line.substr(13);
        }
    }
    std::string path;
    // The ".." test runs on the decoded path, so a part written as "%2e%2e" is found as well.
    if (!sawGroup || recorded.empty() || !unescapeTrashPath(recorded, path) || path.empty() ||
        hasDotDotPart(path)) {
        return kInvalidData;
    }
    if (path[0] != '/') {
        const std::string top = topOfTrash(trashDir);
        if (top.empty()) {
            return kInvalidData; // the home Trash records absolute paths only
        }
        path = joinPath(top, path);
    }
    e.originalPath = path;
    // Written only on success; on each error return the caller's entry is unchanged.
    out = e;
    return kOk;
}

Error restoreFromTrash(const TrashEntry &entry)
{
    // The entry comes from the caller and may not have passed through readTrashInfo, so its fields
    // are checked again before any path is built from them.
    if (!isUsableEntryName(entry.name) || !isOperandPath(entry.trashDir) || !isOperandPath(entry.originalPath) ||
        hasDotDotPart(entry.originalPath)) {
        return kInvalidParameter;
    }
    struct stat st {};
    if (::lstat(entry.filesPath().c_str(), &st) != 0) {
        return lastError();
    }
    if (::lstat(entry.originalPath.c_str(), &st) == 0) {
        return kAlreadyExists;
    }
    std::string parent;
    std::string name;
    splitPath(entry.originalPath, parent, name);
    if (!isUsableEntryName(name) || !makeDirs(parent)) {
        return kPathNotFound;
    }
    // The record goes only after the move succeeded, so a failed restore leaves the item listed.
    // Should deleting the record fail, listTrash skips it, since its item is gone.
    const Error moved = movePath(entry.filesPath(), entry.originalPath);
    if (moved != kOk) {
        return moved;
    }
    ::unlink(entry.infoPath().c_str());
    return kOk;
}

std::string trashInfoText(const std::string &recordedPath, const std::string &deletionDate)
{
    return std::string(kInfoHeader) + "\nPath=" + escapeTrashPath(recordedPath) + "\nDeletionDate=" + deletionDate +
           "\n";
}

std::string escapeTrashPath(const std::string &path)
{
    return encodeUrlPart(path, "/");
}

bool unescapeTrashPath(const std::string &text, std::string &out)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            return false; // a path never holds a NUL, however it is written
        }
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Both digits must be there: in "a%4" the "%" is at 1 and 1 + 2 reaches the size 3, so the
        // text is refused.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int hi = hexDigitValue(text[i + 1]);
        const int lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
            return false;
        }
        // "%20" gives 2 * 16 + 0 = 32, a space. A "+" is not special and stays as it is.
        result += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    out = result;
    return true;
}

} // namespace platform
