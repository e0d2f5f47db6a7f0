// The journal of folders that hidden copies were written in
// ("copies-in-progress" in the data folder), as the start's sweep reads it.
// What it promises: every folder read back is an absolute path, and each
// reads back alone, unchanged, from the line the writer makes for it; any
// list of folders (the input cut at its NULs) written line by line reads
// back as the same list; and a last line without its end (a write cut off)
// is not read: the input reads as its text up to its last line end, and
// the written list with any first part of one more line after it reads as
// the list.
#include "FuzzSupport.h"

#include "platform/fs/HiddenCopy.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("copy_journal", what);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    const std::string seeds = dvfuzz::seedOutputFolder();
    if (!seeds.empty()) {
        using platform::hidden_detail::journalLine;
        dvfuzz::writeSeed("desktop", journalLine("/home/user/Desktop"));
        dvfuzz::writeSeed("several", journalLine("/home/user/Desktop") + journalLine("/home/user/box folder") +
                                         journalLine("/media/usb/a\\b\nc"));
        dvfuzz::writeSeed("cut", journalLine("/home/user/Desktop") + "/home/us");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace platform::hidden_detail;
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const std::string &folder : journalFolders(text)) {
        check(!folder.empty() && folder[0] == '/', "a folder read back is not absolute");
        check(journalFolders(journalLine(folder)) == std::vector<std::string>{folder},
              "a folder read back does not round trip");
    }
    std::vector<std::string> folders;
    std::string written;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t nul = text.find('\0', start);
        const std::size_t end = nul == std::string::npos ? text.size() : nul;
        folders.push_back("/" + text.substr(start, end - start));
        written += journalLine(folders.back());
        start = end + 1;
    }
    check(journalFolders(written) == folders, "written folders do not read back as written");

    const std::size_t lastEnd = text.rfind('\n');
    check(journalFolders(text) == journalFolders(lastEnd == std::string::npos ? std::string() : text.substr(0, lastEnd + 1)),
          "a cut-off last line is read");
    const std::string next = journalLine(folders.front() + "/next");
    for (std::size_t cut = 1; cut < next.size(); cut += 1 + cut / 2) {
        check(journalFolders(written + next.substr(0, cut)) == folders,
              "a cut-off last line after written folders is read");
    }
    return 0;
}
