/*
 * Takes a mark of a file, folder or link with statx, compares two marks, and turns one into a line
 * of text and back. markAt fills the mark through fromStatx; sameIdentity tells whether two marks
 * name the same entry, and stillTheSame also whether the size and modification time of anything
 * but a folder are unchanged. entryMarkText and readEntryMark must change together, since the
 * reader accepts only text that the writer would produce again byte for byte.
 */
#include "platform/fs/EntryMark.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

constexpr unsigned kMarkMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;

char kindOfMode(unsigned mode)
{
    // 0 stands for any other kind, such as a pipe or device; the text form writes it as '-'.
    return S_ISREG(mode) ? 'f' : S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : 0;
}

void fromStatx(const struct statx &sx, EntryMark &out)
{
    out = EntryMark();
    out.kind = kindOfMode(sx.stx_mode);
    out.dev = std::uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    out.ino = sx.stx_ino;
    // Not every file system reports a birth time; the returned mask says whether this one did.
    if (sx.stx_mask & STATX_BTIME) {
        out.hasBirth = true;
        out.birthSec = sx.stx_btime.tv_sec;
        out.birthNsec = sx.stx_btime.tv_nsec;
    }
    // A folder's size and time change as entries come and go, so they stay at the mark's defaults.
    // Otherwise the time becomes one count: 2 s and 5 ns give 2000000005.
    if (out.kind == 'f' || out.kind == 'l') {
        out.size = sx.stx_size;
        out.mtimeNs = std::int64_t(sx.stx_mtime.tv_sec) * 1000000000LL + sx.stx_mtime.tv_nsec;
    }
}

// Reads an unsigned decimal number of `text` at `at` (no sign, no leading
// zero but for 0 itself, within 64 bits); false when there is none.
bool readNumber(const std::string &text, std::size_t &at, std::uint64_t &n)
{
    const std::size_t start = at;
    n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        const std::uint64_t digit = std::uint64_t(text[at] - '0');
        // Tested before multiplying, so n cannot wrap: 18446744073709551615 still passes, while a
        // last digit of 6 is refused.
        if (n > (UINT64_MAX - digit) / 10) {
            return false;
        }
        n = n * 10 + digit;
        ++at;
    }
    return at > start && !(text[start] == '0' && at - start > 1);
}

bool readSigned(const std::string &text, std::size_t &at, std::int64_t &n)
{
    const bool negative = at < text.size() && text[at] == '-';
    at += negative ? 1 : 0;
    std::uint64_t u = 0;
    // The negative range reaches one further: -9223372036854775808 passes, the same digits without
    // the sign do not. "-0" is refused as a second spelling of 0.
    if (!readNumber(text, at, u) || u > std::uint64_t(INT64_MAX) + (negative ? 1 : 0) || (negative && u == 0)) {
        return false;
    }
    n = negative ? std::int64_t(0 - u) : std::int64_t(u);
    return true;
}

bool readBlank(const std::string &text, std::size_t &at)
{
    if (at >= text.size() || text[at] != ' ') {
        return false;
    }
    ++at;
    return true;
}

} // namespace

// Returns 0 or the errno value, and leaves `out` untouched on failure. A link is marked itself,
// not its target; an empty name marks what is open at `dirFd`.
int markAt(int dirFd, const std::string &name, EntryMark &out)
{
    struct statx sx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name.c_str(), flags, kMarkMask, &sx) != 0) {
        return errno;
    }
    fromStatx(sx, out);
    return 0;
}

int markOfFd(int fd, EntryMark &out)
{
    return markAt(fd, std::string(), out);
}

// Inode numbers can be reused after a deletion, so the birth time tells a new entry from the old
// one. The test is one-sided: if `was` has no birth time, kind, device and inode decide alone; if
// it has one, `now` must have the same.
bool sameIdentity(const EntryMark &was, const EntryMark &now)
{
    return was.kind == now.kind && was.dev == now.dev && was.ino == now.ino &&
           (!was.hasBirth || (now.hasBirth && was.birthSec == now.birthSec && was.birthNsec == now.birthNsec));
}

bool stillTheSame(const EntryMark &was, const EntryMark &now)
{
    if (!sameIdentity(was, now)) {
        return false;
    }
    return was.kind == 'd' || (was.size == now.size && was.mtimeNs == now.mtimeNs);
}

// The fields are kind, device, inode, birth time, size and modification time, one blank between
// them. A birth at 12 s and 5 ns is written 12.000000005, a missing one as a lone '-'. The longest
// line stays under 120 characters, so the buffer never cuts it short.
std::string entryMarkText(const EntryMark &m)
{
    char text[160];
    char birth[48] = "-";
    if (m.hasBirth) {
        std::snprintf(birth, sizeof birth, "%" PRId64 ".%09" PRIu32, m.birthSec, m.birthNsec);
    }
    std::snprintf(text, sizeof text, "%c %" PRIu64 " %" PRIu64 " %s %" PRIu64 " %" PRId64, m.kind ? m.kind : '-',
                  m.dev, m.ino, birth, m.size, m.mtimeNs);
    return text;
}

bool readEntryMark(const std::string &text, EntryMark &out)
{
    EntryMark m;
    if (text.size() < 2 || (text[0] != 'f' && text[0] != 'd' && text[0] != 'l' && text[0] != '-')) {
        return false;
    }
    m.kind = text[0] == '-' ? 0 : text[0];
    std::size_t at = 1;
    if (!readBlank(text, at) || !readNumber(text, at, m.dev) || !readBlank(text, at) ||
        !readNumber(text, at, m.ino) || !readBlank(text, at)) {
        return false;
    }
    // The blank after '-' tells a missing birth time from negative seconds such as -5.000000000.
    if (at < text.size() && text[at] == '-' && at + 1 < text.size() && text[at + 1] == ' ') {
        ++at;
    } else {
        std::uint64_t nsec = 0;
        if (!readSigned(text, at, m.birthSec) || at >= text.size() || text[at] != '.') {
            return false;
        }
        ++at;
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9) {
            nsec = nsec * 10 + std::uint64_t(text[at] - '0');
            ++at;
        }
        // Exactly nine digits, as the writer pads them: 12.5 is refused, 12.500000000 gives
        // 500000000 ns.
        if (at - start != 9 || nsec > 999999999u) {
            return false;
        }
        m.hasBirth = true;
        m.birthNsec = std::uint32_t(nsec);
    }
    if (!readBlank(text, at) || !readNumber(text, at, m.size) || !readBlank(text, at) ||
        !readSigned(text, at, m.mtimeNs) || at != text.size()) {
        return false;
    }
    // One spelling per mark: the text the writer makes.
    if (entryMarkText(m) != text) {
        return false;
    }
    // Assigned only now, so refused text leaves `out` as the caller had it.
    out = m;
    return true;
}

} // namespace platform
