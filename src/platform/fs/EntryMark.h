#pragma once
// What an entry was when the program copied it: its kind, where it lives
// (device and inode), its birth time (a mark a new entry never shares, even
// one that got the inode number just freed), and for a file or a link its
// size and last write. A removal that must take only what was copied compares
// the entry as it is now with its mark.
#include <cstdint>
#include <string>

namespace platform {

struct EntryMark {
    char kind = 0;               // 'f' a regular file, 'd' a folder, 'l' a link; 0 anything else
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    bool hasBirth = false;       // the file system tells birth times
    std::int64_t birthSec = 0;
    std::uint32_t birthNsec = 0;
    std::uint64_t size = 0;      // files and links
    std::int64_t mtimeNs = 0;    // files and links: last write, ns since the epoch

    bool operator==(const EntryMark &o) const
    {
        return kind == o.kind && dev == o.dev && ino == o.ino && hasBirth == o.hasBirth && birthSec == o.birthSec &&
               birthNsec == o.birthNsec && size == o.size && mtimeNs == o.mtimeNs;
    }
    bool operator!=(const EntryMark &o) const { return !(*this == o); }
};

// The mark of `name` in the folder open at `dirFd` (AT_FDCWD and an absolute
// path for a path), a final link not followed; an empty `name` marks what
// `dirFd` itself is open on. 0 or the errno value.
int markAt(int dirFd, const std::string &name, EntryMark &out);
// The mark of what the descriptor `fd` is open on.
int markOfFd(int fd, EntryMark &out);

// True when `now` is still the entry `was` marks: the same kind, device and
// inode, the same birth time where `was` has one (and then `now` must have
// it too), and for a file or a link the same size and last write. A folder's
// own size and times change with what is put in it or taken out: they are
// not compared.
bool stillTheSame(const EntryMark &was, const EntryMark &now);
// The same entry as `was` (kind, device, inode and birth time), whatever
// was written to it since.
bool sameIdentity(const EntryMark &was, const EntryMark &now);

// The mark as text, "k dev ino birth size mtime" (birth "sec.nsec", or "-"
// when there is none), and back; false for any other text.
std::string entryMarkText(const EntryMark &mark);
bool readEntryMark(const std::string &text, EntryMark &out);

} // namespace platform
