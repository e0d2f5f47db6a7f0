#pragma once
// Formatting, MD5 and whole-file helpers for the program's own files. Paths
// are UTF-8 native paths; failures come back as results, nothing throws or logs.
#include "platform/fs/AtomicFile.h"

#include <QtGlobal>

#include <cstdint>
#include <string>

// printf-style formatting; empty when the formatted length is 0 or formatting fails.
std::string formatString(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

class QByteArray;
class QString;

// MD5 digest of the bytes as 32 lowercase hexadecimal digits.
std::string md5Hex(const void *data, std::size_t count);

// Creates the folder and its missing parents; true when it is a folder afterwards.
bool ensureDirectory(const std::string &path);

// Replaces the file with `len` bytes through the one writer
// (platform::writeFileAtomic, no ".bak"). Returns the number of bytes
// written, or -1 (also for a null `data` with `len` above 0).
std::int32_t writeFile(const std::string &path, const void *data, std::int32_t len);

// Crash-safe replacement of a data file through the one writer
// (platform::writeFileAtomic with KeepPrevious::AsBackup): the bytes go to a
// new temporary file of a unique name beside the path (flushed to disk), the
// current regular file is copied to path + ".bak" the same way, then the
// temporary file is renamed over the path and the folder is flushed. The
// target always holds either the complete old or the complete new content;
// nothing planted at the path, "<path>.tmp" or "<path>.bak" (a link, a named
// pipe) is written through or waited on, and no temporary file is left after
// a failure.
bool atomicWriteFile(const std::string &path, const void *data, std::size_t len);
inline bool atomicWriteFile(const std::string &path, const std::string &text)
{
    return atomicWriteFile(path, text.data(), text.size());
}

// The largest document of the program's own (layouts, boxes, widgets,
// settings) read whole; anything larger is taken for damaged.
constexpr std::size_t kDocumentMaxBytes = 64u * 1024u * 1024u;

// Every file the program reads from its data, cache and theme folders comes
// through the two readers below: only a regular file is read (a named pipe, a
// folder, a device or a symbolic link in its place is refused at once, the
// open never waits) and never more than the cap.

// Reads the whole file of at most kDocumentMaxBytes. False with `out` empty on
// failure or when the file is larger; an empty file gives true and an empty
// string.
bool readWholeFile(const std::string &path, std::string &out);

// Reads the whole file of at most `maxBytes` (below 2 GiB) into `out`, as
// above. ":/..." names a built-in resource. False with `out` empty on failure
// or when the file is larger.
bool readWholeFile(const QString &path, QByteArray &out, qint64 maxBytes);

// The program's folder followed by `name` without its leading "/" characters.
bool exeDirPath(std::string &out, const char *name);

namespace fileutil_detail {
// The steps of atomicWriteFile, for tests that cut the write short as a crash
// would: when the hook returns false the write stops right there, cleaning up
// nothing.
using AtomicStep = platform::atomic_detail::Step;
using AtomicStepHook = platform::atomic_detail::StepHook;
void setAtomicStepHook(AtomicStepHook hook);
} // namespace fileutil_detail
