#pragma once
// What every fuzz target shares: a private world for the code under test (its
// own HOME, XDG folders, registry, pipe folder, firewall store and TMPDIR under
// one fresh temporary folder, removed when the process ends), scratch files
// for readers that take a path, and the one Qt application of the process.
// Built both into the libFuzzer programs (scripts/fuzz) and into the replay
// test, which feeds the committed inputs through the same entry points.
#include <cstddef>
#include <cstdint>
#include <string>

namespace dvfuzz {

// The private folder; the first call makes it and points the environment into
// it. Every reader the targets call then looks only below it.
const std::string &privateRoot();

// privateRoot() + "/" + rel, with its parent folders made.
std::string privatePath(const std::string &rel);

// Writes `data` to `path` (replacing it, parent folders made); false when the
// file cannot be written.
bool writeFile(const std::string &path, const std::uint8_t *data, std::size_t size);
bool writeFile(const std::string &path, const std::string &data);

// Removes everything below `folder` but the folder itself (a reader that sets
// a damaged file aside leaves a copy per input otherwise).
void emptyFolder(const std::string &folder);

// The process's QCoreApplication (or QGuiApplication on the offscreen
// platform) when there is none yet; it lives until the process ends. Qt's
// messages are dropped: the readers' warnings would drown the fuzzer's output.
void ensureCoreApplication();
void ensureGuiApplication();

// Reads a little-endian 16-bit length from the front of [data, data+size) and
// splits off that many bytes (fewer when the input is shorter).
std::string takeChunk(const std::uint8_t *&data, std::size_t &size);

} // namespace dvfuzz

namespace dvfuzz {

// Seeds made by the program's own writers: when DV_FUZZ_WRITE_SEEDS names a
// folder, a target that supports it writes its seeds there from its
// LLVMFuzzerInitialize (through the same writers the program saves with) and
// the process ends; otherwise "" and the target fuzzes as usual. So
//   DV_FUZZ_WRITE_SEEDS=fuzz/corpus/trash_info build-fuzz/fuzz/fuzz_trash_info
// makes the committed seeds of that target again.
std::string seedOutputFolder();

// Writes one seed file `name` (bytes as they are) into seedOutputFolder().
void writeSeed(const std::string &name, const std::string &bytes);

// The whole file at `path` (true when it could be read).
bool readFileText(const std::string &path, std::string &out);

// Ends the process after the seeds were written (status 0).
[[noreturn]] void seedsWritten();

// Ends the process with a message when a promise of the reader under test
// does not hold: libFuzzer keeps the input as a fault, and the replay test
// fails on it.
[[noreturn]] void broken(const char *target, const std::string &what);

} // namespace dvfuzz
