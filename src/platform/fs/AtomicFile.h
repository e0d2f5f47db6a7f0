#pragma once
// Whole-file reads, crash-safe whole-file writes and appends: the one reader
// and the one writer of the program's own files.
#include "platform/Error.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Called with a new temporary file's write descriptor and name.
using TempCreated = std::function<void(int fd, const std::string &tempPath)>;

// What a replacing write does with the file it replaces.
enum class KeepPrevious {
    No,       // the old content is gone once the new is in place
    AsBackup, // a regular file there is first copied to path + ".bak"
};

// The one writer of the program's files. Writes `data` to a new temporary
// file of a unique name beside `path` ("<path>.tmp.XXXXXX", created with
// O_EXCL|O_NOFOLLOW, so nothing planted under any name is opened or followed),
// flushes it to disk, renames it over `path` and flushes the folder. Either the
// complete old or the complete new content is there after a crash, never a
// mix; a crash may leave the temporary file behind. A symbolic link, named pipe
// or socket at `path` is replaced by the new regular file (the file the link
// pointed at is never written); a folder there fails the write (kAccessDenied
// or the rename's error) and is left alone. The new file keeps the permission
// bits of the regular file it replaces, but never set-user-ID, set-group-ID or
// sticky; otherwise it is made as any program makes a file, 0666 less the
// umask (or as the folder's default ACL says). With KeepPrevious::AsBackup the
// previous regular file (never a link's target) is copied to "<path>.bak" the
// same way, through a unique temporary file renamed over it, with the
// permission bits of the file it copies; that copy is best effort and not
// flushed. On failure nothing of this write is left behind.
Error writeFileAtomic(const std::string &path, const void *data, std::size_t len,
                      KeepPrevious keep = KeepPrevious::No);
Error writeFileAtomic(const std::string &path, const std::string &data, KeepPrevious keep = KeepPrevious::No);
// writeFileAtomic that calls `created` with the temporary file's write
// descriptor and name as soon as it exists, before any byte is written (to
// note in a journal the file that is about to take the name `path`).
Error writeFileAtomic(const std::string &path, const std::string &data, KeepPrevious keep,
                      const TempCreated &created);

// writeFileAtomic for a file only its owner may read or write (what the user
// typed, contact details): the new file has mode 0600 whatever the replaced
// file had.
Error writePrivateFileAtomic(const std::string &path, const std::string &data);

// The first half of writeFileAtomic, for a caller that puts the file in
// place itself (a program replaced with a fallback when the rename fails):
// writes `data` to a new file of a unique name beside `path`
// ("<path>.tmp.XXXXXX", O_EXCL|O_NOFOLLOW) with exactly `mode` (set before
// any byte is written) and flushes it. Its
// name comes back in `tempPath`; the caller renames or removes it. On failure
// no file is left and `tempPath` is empty. `created` (when set) is called
// with the new file's write descriptor and name as soon as it exists, before
// any byte is written (to note it in a journal, say).
Error writeTempBeside(const std::string &path, const std::string &data, unsigned mode, std::string &tempPath,
                      const TempCreated &created = nullptr);

// The permission bits a file created with `mode` gets from this process:
// `mode` less the umask, read without changing it (so safe beside threads
// that create files). When the umask cannot be read, 077 is assumed.
unsigned modeAfterUmask(unsigned mode);

// Opens `path` for appending (a log or a trace), creating it with `mode` when
// missing. The open never waits and never follows a link: a symbolic link or
// a named pipe, socket or device at `path` answers kInvalidData at once, a
// folder kAccessDenied. On success `fd` is a blocking, close-on-exec
// descriptor in append mode that the caller closes.
Error openFileForAppend(const std::string &path, int &fd, unsigned mode = 0644);

// Appends `data` to the file open for appending at `fd` as one record: all
// of it or none of it. A write cut short (a full disk, a file size limit)
// is undone: the file is cut back to where the record began, so what follows
// never joins half a record. kOk, or why not (kDiskFull for a short write
// without an error).
Error appendWhole(int fd, const char *data, std::size_t size);

// Appends `data` to the file at `path` through openFileForAppend (same
// answers) as one record (appendWhole).
Error appendToFile(const std::string &path, const std::string &data, unsigned mode = 0644);

// Flushes a folder's entries to disk, so that a finished rename or create in
// it survives a crash ("" means the current folder).
void syncFolder(const std::string &folder);

// What a symbolic link as the last part of a path gets when a file is opened
// for reading. The program's own data, cache and theme folders refuse it
// (a link there is never ours); files of the system and of the user follow it.
enum class FinalLink { Follow, Refuse };

// Opens a file for reading only when it is a regular file: the open never waits
// (a named pipe in place of the file would hold the caller until a writer came
// along), a folder answers kAccessDenied, a pipe, socket or device
// kInvalidData, and with FinalLink::Refuse a symbolic link kInvalidData too
// (whatever it points at). On success `fd` is a blocking descriptor the caller
// closes and `size` (when given) the file's size.
Error openRegularFile(const std::string &path, int &fd, std::uint64_t *size = nullptr,
                      FinalLink link = FinalLink::Follow);

// Reads the rest of the open file `fd` into `out` and closes `fd`, whatever happens. More than
// `maxBytes` in all is refused with kInvalidData (and `out` left empty); a read error gives its code.
Error readOpenFileAndClose(int fd, std::string &out, std::size_t maxBytes);

// Reads the whole file into `out` (through openRegularFile). Files larger than `maxBytes` are refused
// with kInvalidData. `out` is empty after any failure.
Error readWholeFile(const std::string &path, std::string &out,
                    std::size_t maxBytes = 256u * 1024u * 1024u, FinalLink link = FinalLink::Follow);

namespace atomic_detail {
// The steps of writeFileAtomic, for tests that cut a write short as a crash
// would: when the hook returns false the write stops right there and cleans
// up nothing.
enum class Step { TempWritten, TempSynced, BackupKept, Renamed };
using StepHook = bool (*)(Step step);
// writeFileAtomic with the hook asked after each step (null: never asked).
Error writeFileAtomicStepped(const std::string &path, const void *data, std::size_t len, KeepPrevious keep,
                             StepHook hook);
} // namespace atomic_detail

} // namespace platform
