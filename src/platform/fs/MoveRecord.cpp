#include "platform/fs/MoveRecord.h"

#include "platform/fs/HiddenCopy.h"
#include "platform/fs/Paths.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

const char kRecordTag[] = "dvmove";

bool isSourceName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\n\0", 3)) == std::string::npos;
}

bool isTargetPath(const std::string &path)
{
    return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

bool sameIdentity(const struct stat &st, std::uint64_t dev, std::uint64_t ino)
{
    return std::uint64_t(st.st_dev) == dev && std::uint64_t(st.st_ino) == ino;
}

} // namespace

std::string moveRecordText(const MoveRecord &r)
{
    if (!isSourceName(r.sourceName) || !isTargetPath(r.target)) {
        return {};
    }
    char head[128];
    std::snprintf(head, sizeof head, "%s %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", kRecordTag, r.sourceDev,
                  r.sourceIno, r.targetDev, r.targetIno);
    return head + r.sourceName + "\n" + r.target;
}

bool readMoveRecord(const std::string &text, MoveRecord &out)
{
    const std::size_t headEnd = text.find('\n');
    const std::size_t nameEnd = headEnd == std::string::npos ? headEnd : text.find('\n', headEnd + 1);
    if (nameEnd == std::string::npos) {
        return false;
    }
    MoveRecord r;
    r.sourceName = text.substr(headEnd + 1, nameEnd - headEnd - 1);
    r.target = text.substr(nameEnd + 1);
    std::uint64_t numbers[4] = {};
    std::size_t at = sizeof kRecordTag - 1;
    if (text.compare(0, at, kRecordTag) != 0) {
        return false;
    }
    for (std::uint64_t &n : numbers) {
        if (at >= headEnd || text[at] != ' ' || at + 1 >= headEnd || text[at + 1] < '0' || text[at + 1] > '9') {
            return false;
        }
        ++at;
        n = 0;
        for (; at < headEnd && text[at] >= '0' && text[at] <= '9'; ++at) {
            const std::uint64_t digit = std::uint64_t(text[at] - '0');
            if (n > (UINT64_MAX - digit) / 10) {
                return false;
            }
            n = n * 10 + digit;
        }
    }
    r.sourceDev = numbers[0];
    r.sourceIno = numbers[1];
    r.targetDev = numbers[2];
    r.targetIno = numbers[3];
    // Only the text the writer makes: one spelling per record.
    if (at != headEnd || moveRecordText(r) != text) {
        return false;
    }
    out = r;
    return true;
}

std::string leaveMoveRecord(const std::string &source, const struct stat &sourceSt, const std::string &target,
                            const struct stat &unseen)
{
    const std::string folder = parentPath(normalizePath(source));
    MoveRecord r;
    r.sourceName = fileNamePart(normalizePath(source));
    r.sourceDev = std::uint64_t(sourceSt.st_dev);
    r.sourceIno = std::uint64_t(sourceSt.st_ino);
    r.target = normalizePath(target);
    r.targetDev = std::uint64_t(unseen.st_dev);
    r.targetIno = std::uint64_t(unseen.st_ino);
    const std::string text = moveRecordText(r);
    if (text.empty() || folder.empty()) {
        return {};
    }
    noteHiddenCopyFolder(folder); // the sweep looks there
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = newHiddenCopyName();
        if (name.empty()) {
            break;
        }
        const std::string path = joinPath(folder, name);
        if (::symlink(text.c_str(), path.c_str()) == 0) {
            return path;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

void dropMoveRecord(const std::string &path)
{
    if (!path.empty()) {
        ::unlink(path.c_str());
    }
}

bool finishRecordedMove(int dirFd, const std::string &folder, const std::string &name)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return false;
    }
    char text[4096];
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), text, sizeof text);
    MoveRecord r;
    if (n <= 0 || std::size_t(n) >= sizeof text || !readMoveRecord(std::string(text, std::size_t(n)), r)) {
        return false;
    }
    struct stat source {};
    struct stat copy {};
    if (::fstatat(dirFd, r.sourceName.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 && source.st_uid == ::geteuid() &&
        sameIdentity(source, r.sourceDev, r.sourceIno) && ::lstat(r.target.c_str(), &copy) == 0 &&
        sameIdentity(copy, r.targetDev, r.targetIno)) {
        removeTreeUnseen(joinPath(folder, r.sourceName)); // the copy has its name: the move's last step
    }
    ::unlinkat(dirFd, name.c_str(), 0);
    return true;
}

} // namespace platform
