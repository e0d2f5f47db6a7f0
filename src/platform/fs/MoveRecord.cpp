/*
 * Turns a move into a line-based text record and back, and keeps that record on disk while a
 * HeldMoveRecord stands for it. Writer and reader share the same name and path checks, and the
 * reader ends by writing its result again and comparing, so a change to the format has to be made
 * on both sides. HeldMoveRecord::leave lists a fresh name in the journal, creates and locks the
 * file, writes and syncs it; drop undoes this in the order file, descriptor, journal.
 */
#include "platform/fs/MoveRecord.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/EntryHold.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/Paths.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace platform {

const char kGoneNamePrefix[] = ".dvgone-";

namespace {

// The reader wants exactly this first line, so a record with any other head is refused whole.
const char kRecordHead[] = "dvmove 2";
constexpr std::size_t kGoneRandomLength = 12;

// Plain ASCII ranges, so the answer does not change with the locale as that of std::isalnum can.
bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Keeps a name on one line: a line feed becomes a backslash and "n", and a backslash is doubled so
// that the two cannot be confused when read back.
std::string escapedName(const std::string &text)
{
    std::string out;
    for (char c : text) {
        out += c == '\\' ? std::string("\\\\") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

bool unescapedName(const std::string &text, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the end, or before anything but a backslash or "n", is nothing
        // escapedName writes.
        if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != 'n')) {
            return false;
        }
        out += text[++i] == 'n' ? '\n' : '\\';
    }
    return true;
}

// A std::string can hold a NUL but system calls stop at it, so the path checked would not be the
// path used.
bool hasNul(const std::string &s)
{
    return s.find('\0') != std::string::npos;
}

bool isPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && !hasNul(name);
}

bool isRecordPath(const std::string &path)
{
    return !path.empty() && path[0] == '/' && !hasNul(path);
}

// A path inside the source: names joined by "/", none empty, "." or "..".
bool isInnerPath(const std::string &path)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        // The piece after the last slash is checked too, so "", "a/" and "a//b" all fail on an
        // empty name.
        if (!isPlainName(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start))) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// "a/b" gives "a"; "a" gives "", the path the source itself has in a record.
std::string innerParent(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The lines of `text`, each ended by a line feed; false when the last has none.
bool recordLines(const std::string &text, std::vector<std::string> &lines)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return false;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// "<tag> <value>": the value, when the line has that tag.
bool tagged(const std::string &line, const char *tag, std::string &value)
{
    // The space is part of the match, which keeps the tag "e" from taking the line "end".
    const std::string head = std::string(tag) + " ";
    if (line.compare(0, head.size(), head) != 0) {
        return false;
    }
    value = line.substr(head.size());
    return true;
}

// The mark of an "e" line: its first six fields.
bool readEntryLine(const std::string &line, CopiedEntry &entry)
{
    std::string rest;
    if (!tagged(line, "e", rest)) {
        return false;
    }
    std::size_t at = 0;
    // Steps past six spaces, leaving `at` on the path's first character; the path is all that
    // remains, so it may hold spaces itself.
    for (int field = 0; field < 6; ++field) {
        at = rest.find(' ', at);
        if (at == std::string::npos) {
            return false;
        }
        ++at;
    }
    std::string path;
    if (!readEntryMark(rest.substr(0, at - 1), entry.mark) || !unescapedName(rest.substr(at), path)) {
        return false;
    }
    // "." stands for the source itself, and no inner entry can claim it because isInnerPath
    // refuses that name.
    entry.path = path == "." ? std::string() : path;
    return path == "." || isInnerPath(path);
}

} // namespace

bool isMoveRecordName(const std::string &name)
{
    if (name.size() != kGoneRandomLength) {
        return false;
    }
    for (char c : name) {
        if (!isAlnum(c)) {
            return false;
        }
    }
    return true;
}

bool isGoneName(const std::string &name)
{
    const std::size_t prefix = sizeof kGoneNamePrefix - 1;
    // A name shorter than the prefix already fails the comparison, so the tail is looked at only
    // when there is one.
    return name.compare(0, prefix, kGoneNamePrefix) == 0 && isMoveRecordName(name.substr(std::min(prefix, name.size())));
}

std::string newGoneName()
{
    const std::string hidden = newHiddenCopyName(); // ".dvpart-" and its random letters
    const std::size_t prefix = std::string(kHiddenCopyPrefix).size();
    return hidden.empty() ? std::string() : kGoneNamePrefix + hidden.substr(prefix);
}

// Gives an empty string for a record that breaks the rules, so callers must test for it. The first
// entry has to be the source itself. Order and duplicates among the others are checked only by
// readMoveRecord.
std::string moveRecordText(const MoveRecord &r)
{
    if (!isRecordPath(r.sourceFolder) || !isPlainName(r.sourceName) || !isRecordPath(r.target) ||
        (!r.goneName.empty() && !isGoneName(r.goneName)) || r.copied.empty() || !r.copied[0].path.empty()) {
        return {};
    }
    std::string text = std::string(kRecordHead) + "\n";
    text += "from " + escapedName(r.sourceFolder) + "\n";
    text += "name " + escapedName(r.sourceName) + "\n";
    text += "gone " + (r.goneName.empty() ? std::string("-") : r.goneName) + "\n";
    text += "to " + escapedName(r.target) + "\n";
    text += "copy " + entryMarkText(r.targetMark) + "\n";
    for (std::size_t i = 0; i < r.copied.size(); ++i) {
        const CopiedEntry &e = r.copied[i];
        if (i > 0 && !isInnerPath(e.path)) {
            return {};
        }
        text += "e " + entryMarkText(e.mark) + " " + (i == 0 ? std::string(".") : escapedName(e.path)) + "\n";
    }
    return text + "end\n";
}

bool readMoveRecord(const std::string &text, MoveRecord &out)
{
    std::vector<std::string> lines;
    // Eight lines is the least: the head, five tagged lines, the entry of the source and "end".
    if (!recordLines(text, lines) || lines.size() < 8 || lines[0] != kRecordHead || lines.back() != "end") {
        return false;
    }
    MoveRecord r;
    std::string folder, name, gone, target, mark;
    if (!tagged(lines[1], "from", folder) || !unescapedName(folder, r.sourceFolder) ||
        !tagged(lines[2], "name", name) || !unescapedName(name, r.sourceName) || !tagged(lines[3], "gone", gone) ||
        !tagged(lines[4], "to", target) || !unescapedName(target, r.target) || !tagged(lines[5], "copy", mark) ||
        !readEntryMark(mark, r.targetMark)) {
        return false;
    }
    r.goneName = gone == "-" ? std::string() : gone;
    // Every entry after the folder that holds it, and once.
    std::set<std::string> folders;
    std::set<std::string> seen;
    for (std::size_t i = 6; i + 1 < lines.size(); ++i) {
        CopiedEntry entry;
        if (!readEntryLine(lines[i], entry) || (i == 6) != entry.path.empty() || !seen.insert(entry.path).second ||
            (i > 6 && !folders.count(innerParent(entry.path)))) {
            return false;
        }
        if (entry.mark.kind == 'd') {
            folders.insert(entry.path);
        }
        r.copied.push_back(entry);
    }
    // This also checks the paths and the gone name, since the writer returns an empty text for bad
    // ones and `text` is not empty here.
    if (moveRecordText(r) != text) {
        return false; // one spelling per record: the writer's
    }
    out = std::move(r);
    return true;
}

HeldMoveRecord::~HeldMoveRecord()
{
    drop();
}

// Drops any record held before, so one object stands for at most one. The members are set only on
// success; after a failure fd_ stays negative and drop does nothing.
bool HeldMoveRecord::leave(const MoveRecord &record)
{
    drop();
    const std::string folder = hidden_detail::moveRecordsFolder();
    const std::string text = moveRecordText(record);
    if (folder.empty() || text.empty()) {
        return false;
    }
    makeDirs(parentPath(folder));
    std::string why;
    const int dirFd = openOwnFolder(folder, true, why, 077);
    if (dirFd < 0) {
        return false;
    }
    const std::string hidden = newHiddenCopyName();
    const std::string name = hidden.empty() ? std::string() : hidden.substr(std::string(kHiddenCopyPrefix).size());
    // Listed before it is made: a record a start finds unlisted is never acted on.
    if (name.empty() || !hidden_detail::listMoveRecord(name)) {
        ::close(dirFd);
        return false;
    }
    const int fd = createFileExclusiveAt(dirFd, name, 0600);
    // The hold comes before the first byte, so a record still being written is already held.
    bool written = fd >= 0 && takeExclusiveHold(fd);
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A short write goes on from `done`: 200 of 300 bytes written leaves 100 for the next
        // round. A result of 0 counts as failure, or the loop could spin forever.
        written = n > 0;
        done += n > 0 ? std::size_t(n) : 0;
    }
    // The file's sync covers its contents, the folder's sync its name; a crash could lose either
    // without them.
    written = written && ::fsync(fd) == 0 && ::fsync(dirFd) == 0;
    if (!written) {
        // Without a descriptor the exclusive create failed, and a file of that name, if there is
        // one, is not ours to remove.
        if (fd >= 0) {
            ::unlinkat(dirFd, name.c_str(), 0);
            ::close(fd);
        }
        ::close(dirFd);
        hidden_detail::moveRecordEnded(name);
        return false;
    }
    ::close(dirFd);
    fd_ = fd;
    name_ = name;
    folder_ = folder;
    return true;
}

// Does nothing when no record is held, so leave and the destructor can call it freely.
void HeldMoveRecord::drop()
{
    if (fd_ < 0) {
        return;
    }
    const std::string path = joinPath(folder_, name_);
    struct stat named {};
    struct stat held {};
    // Unlinks only while the path still leads to the file held open, by device and inode; another
    // file that took the name stays.
    if (::lstat(path.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
        ::unlink(path.c_str());
    }
    ::close(fd_);
    fd_ = -1;
    hidden_detail::moveRecordEnded(name_);
    name_.clear();
    folder_.clear();
}

} // namespace platform
