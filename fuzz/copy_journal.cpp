// The journal of folders that hidden copies were written in
// ("copies-in-progress" in the data folder), as the start's sweep reads it.
// What it promises: every folder read back is an absolute path, and each
// reads back alone, unchanged, from the line the writer makes for it; the
// folders are those of the input's whole lines (read here apart from the
// reader) that are no longer than the line limit, whatever pieces the file
// comes in; any list of folders (the input cut at its NULs) written line by
// line reads back as the same list, less the folders whose line is over the
// limit; and a last line without its end (a write cut off) is not read: the
// input reads as its text up to its last line end, and the written list with
// any first part of one more line after it reads as the list. The records a
// move leaves beside its source (their links' texts) are read here too: a
// text that reads as a record is the very text written for it, and every
// record written from the input's pieces reads back.
#include "FuzzSupport.h"

#include "platform/fs/HiddenCopy.h"
#include "platform/fs/MoveRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace copy_journal_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("copy_journal", what);
    }
}

// The journal's lines as the writer ends them, read apart from the reader: a
// backslash keeps the byte after it in the line, a line feed ends it. The
// folder of a whole line no longer than `maxLine`, unescaped, that is an
// absolute path with no NUL.
std::vector<std::string> wholeLineFolders(const std::string &text, std::size_t maxLine)
{
    std::vector<std::string> folders;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] != '\n') {
            continue;
        }
        const std::string line = text.substr(start, i - start);
        start = i + 1;
        if (line.size() > maxLine) {
            continue;
        }
        std::string folder;
        for (std::size_t k = 0; k < line.size(); ++k) {
            if (line[k] == '\\' && k + 1 < line.size()) {
                ++k;
                folder += line[k] == 'n' ? '\n' : line[k];
            } else {
                folder += line[k];
            }
        }
        if (!folder.empty() && folder[0] == '/' && folder.find('\0') == std::string::npos) {
            folders.push_back(folder);
        }
    }
    return folders;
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
        // A first byte of 8 makes the limit 9 bytes: the long line goes alone.
        dvfuzz::writeSeed("long-line", "\b" + journalLine("/short") + journalLine("/much/too/long/for/it") +
                                           journalLine("/last"));
        platform::MoveRecord record;
        record.sourceName = "tree";
        record.sourceDev = 2049;
        record.sourceIno = 131;
        record.target = "/media/usb/tree";
        record.targetDev = 64768;
        record.targetIno = 12;
        dvfuzz::writeSeed("move-record", platform::moveRecordText(record));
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
    check(journalFolders(text) == wholeLineFolders(text, kJournalLineMaxBytes),
          "the folders are not those of the whole lines");

    // A small limit from the first byte, the pieces the file comes in from the second.
    const std::size_t maxLine = size > 0 ? std::size_t(data[0]) + 1 : kJournalLineMaxBytes;
    const std::size_t piece = size > 1 ? std::size_t(data[1] % 17) + 1 : 1;
    JournalReader reader(maxLine);
    for (std::size_t at = 0; at < text.size(); at += piece) {
        reader.feed(text.data() + at, std::min(piece, text.size() - at));
    }
    check(reader.take() == wholeLineFolders(text, maxLine), "an over-long line cost another line");

    std::vector<std::string> folders;
    std::vector<std::string> kept;
    std::string written;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t nul = text.find('\0', start);
        const std::size_t end = nul == std::string::npos ? text.size() : nul;
        folders.push_back("/" + text.substr(start, end - start));
        written += journalLine(folders.back());
        if (journalLine(folders.back()).size() - 1 <= maxLine) {
            kept.push_back(folders.back());
        }
        start = end + 1;
    }
    check(journalFolders(written) == folders, "written folders do not read back as written");
    check(journalFolders(written, maxLine) == kept, "a folder within the limit was lost");

    platform::MoveRecord record;
    if (platform::readMoveRecord(text, record)) {
        check(platform::moveRecordText(record) == text, "a move record read from other text than its own");
    }
    // A record made of the input's first two pieces and its first bytes.
    platform::MoveRecord made;
    made.sourceName = folders.front().substr(1);
    made.target = folders.size() > 1 ? folders[1] : "/";
    std::uint64_t numbers[4] = {};
    for (std::size_t i = 0; i < size && i < 32; ++i) {
        numbers[i / 8] = numbers[i / 8] << 8 | data[i];
    }
    made.sourceDev = numbers[0];
    made.sourceIno = numbers[1];
    made.targetDev = numbers[2];
    made.targetIno = numbers[3];
    const std::string madeText = platform::moveRecordText(made);
    platform::MoveRecord back;
    check(madeText.empty() || (platform::readMoveRecord(madeText, back) && back == made),
          "a written move record does not read back");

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

} // namespace copy_journal_target
