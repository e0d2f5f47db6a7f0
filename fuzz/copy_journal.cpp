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
// any first part of one more line after it reads as the list. The journal's
// record lines ("move:" and a record's name) read as records and never as
// folders, and so do its lines of entries made ("made:", a mark and a path)
// and about to be made ("part:" and a path): each read back has an absolute
// path and a mark that is the very text written for it, and one written from
// the input's pieces reads back as written. The records of moves (files of the program's own that a start
// reads before it removes anything) and the entry marks in them are read
// here too: a text that reads as a record or a mark is the very text written
// for it, a record read names one entry of an absolute folder as its source
// and every entry of it lies inside the source (its path split at every "/"
// into names of one entry each: no "..", ".", or empty name anywhere) after
// the folder that holds it and once; and every record written from the
// input's pieces reads back.
#include "FuzzSupport.h"

#include "platform/fs/HiddenCopy.h"
#include "platform/fs/MoveRecord.h"

#include <algorithm>
#include <cctype>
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

// Whether `name` names one entry in a folder: not empty, ".", "..", and no
// "/" or NUL in it.
bool oneName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// What a start may act on when it reads a record: its source is one entry
// of an absolute folder, its hidden name a gone name or none, its copy
// absolute; its first entry the source itself, every other entry names
// inside it (split at every "/", each one entry's name) after the folder
// that holds it, and none twice.
void checkRecordRead(const platform::MoveRecord &record)
{
    const auto absolute = [](const std::string &path) {
        return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
    };
    check(absolute(record.sourceFolder) && absolute(record.target), "a record read names a folder that is not absolute");
    check(oneName(record.sourceName), "a record read names its source \"" + record.sourceName + "\"");
    const std::string prefix = platform::kGoneNamePrefix;
    bool goneForm = record.goneName.size() == prefix.size() + 12 && record.goneName.compare(0, prefix.size(), prefix) == 0;
    for (std::size_t i = prefix.size(); goneForm && i < record.goneName.size(); ++i) {
        goneForm = std::isalnum(static_cast<unsigned char>(record.goneName[i])) != 0;
    }
    check(record.goneName.empty() || goneForm, "a record read hides its source as \"" + record.goneName + "\"");
    check(!record.copied.empty() && record.copied[0].path.empty(), "a record read without its source first");
    std::vector<std::string> folders;
    if (record.copied[0].mark.kind == 'd') {
        folders.push_back(std::string());
    }
    std::vector<std::string> seen = {std::string()};
    for (std::size_t i = 1; i < record.copied.size(); ++i) {
        const std::string &path = record.copied[i].path;
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = path.find('/', start);
            check(oneName(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)),
                  "a record's entry \"" + path + "\" does not lie inside its source");
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        const std::size_t last = path.rfind('/');
        const std::string holder = last == std::string::npos ? std::string() : path.substr(0, last);
        check(std::find(folders.begin(), folders.end(), holder) != folders.end(),
              "a record's entry \"" + path + "\" comes before the folder that holds it");
        check(std::find(seen.begin(), seen.end(), path) == seen.end(), "a record's entry \"" + path + "\" comes twice");
        seen.push_back(path);
        if (record.copied[i].mark.kind == 'd') {
            folders.push_back(path);
        }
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
        // A first byte of 8 makes the limit 9 bytes: the long line goes alone.
        dvfuzz::writeSeed("long-line", "\b" + journalLine("/short") + journalLine("/much/too/long/for/it") +
                                           journalLine("/last"));
        platform::MoveRecord record;
        record.sourceFolder = "/home/user/Desktop";
        record.sourceName = "tree";
        record.goneName = ".dvgone-Ab3dE6gH9jK1";
        record.target = "/media/usb/tree";
        record.targetMark = platform::EntryMark{'d', 64768, 12, true, 1797535340, 116741212, 0, 0};
        record.copied.push_back({"", platform::EntryMark{'d', 2049, 131, true, 1797535339, 5, 0, 0}});
        record.copied.push_back({"sub", platform::EntryMark{'d', 2049, 132, true, 1797535339, 6, 0, 0}});
        record.copied.push_back({"sub/a.txt", platform::EntryMark{'f', 2049, 133, false, 0, 0, 12, 1797535000}});
        const std::string recordText = platform::moveRecordText(record);
        dvfuzz::writeSeed("move-record", recordText);
        // Records no writer makes, each of which must be refused: an entry
        // or the source named "..", an entry with an empty or "." name, an
        // entry before the folder that holds it, an entry twice.
        const auto edited = [&recordText](const std::string &from, const std::string &to) {
            std::string text = recordText;
            const std::size_t at = text.find(from);
            return at == std::string::npos ? text : text.replace(at, from.size(), to);
        };
        dvfuzz::writeSeed("refused-entry-up", edited(" sub/a.txt\n", " sub/..\n"));
        dvfuzz::writeSeed("refused-entry-up-only", edited(" sub/a.txt\n", " ..\n"));
        dvfuzz::writeSeed("refused-source-up", edited("name tree\n", "name ..\n"));
        dvfuzz::writeSeed("refused-entry-empty-name", edited(" sub/a.txt\n", " sub//a.txt\n"));
        dvfuzz::writeSeed("refused-entry-dot", edited(" sub/a.txt\n", " sub/./a.txt\n"));
        dvfuzz::writeSeed("refused-entry-before-folder", edited(" sub/a.txt\n", " other/a.txt\n"));
        dvfuzz::writeSeed("refused-entry-twice", edited(" sub/a.txt\n", " sub\n"));
        dvfuzz::writeSeed("entry-mark", platform::entryMarkText(record.copied[2].mark));
        dvfuzz::writeSeed("record-lines", journalLine("/home/user/Desktop") + journalLine("move:Ab3dE6gH9jK1") +
                                              journalLine("move:bad"));
        dvfuzz::writeSeed("entry-lines",
                          journalLine("/home/user/Desktop") +
                              journalLine("part:/home/user/Desktop/.dvpart-Ab3dE6gH9jK1") +
                              journalLine("made:" + platform::entryMarkText(record.copied[2].mark) +
                                          " /home/user/Desktop/.dvpart-Ab3dE6gH9jK1"));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace platform::hidden_detail;
    using platform::hidden_detail::journalRecords;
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

    JournalReader entries;
    entries.feed(text.data(), text.size());
    for (const MadeEntry &made : entries.takeMade()) {
        check(!made.path.empty() && made.path[0] == '/' && made.mark.kind != 0, "a made entry read back is not one");
        JournalReader again;
        const std::string line = journalLine("made:" + platform::entryMarkText(made.mark) + " " + made.path);
        again.feed(line.data(), line.size());
        const std::vector<MadeEntry> back = again.takeMade();
        check(back.size() == 1 && back[0].mark == made.mark && back[0].path == made.path,
              "a made entry read back does not round trip");
        check(journalFolders(line).empty() && journalRecords(line).empty(), "a made entry reads as a folder or record");
    }
    for (const std::string &part : entries.takeParts()) {
        check(!part.empty() && part[0] == '/', "an entry about to be made read back is not absolute");
        check(journalFolders(journalLine("part:" + part)).empty(), "an entry about to be made reads as a folder");
    }

    for (const std::string &record : journalRecords(text)) {
        check(record.size() == 12 && journalRecords(journalLine("move:" + record)) == std::vector<std::string>{record},
              "a record line read back is not a record's name");
        check(journalFolders(journalLine("move:" + record)).empty(), "a record line reads as a folder");
    }

    platform::MoveRecord record;
    if (platform::readMoveRecord(text, record)) {
        check(platform::moveRecordText(record) == text, "a move record read from other text than its own");
        checkRecordRead(record);
    }
    platform::EntryMark mark;
    if (platform::readEntryMark(text, mark)) {
        check(platform::entryMarkText(mark) == text, "a mark read from other text than its own");
    }
    // A record made of the input's first pieces and its first bytes.
    std::uint64_t numbers[6] = {};
    for (std::size_t i = 0; i < size && i < 48; ++i) {
        numbers[i / 8] = numbers[i / 8] << 8 | data[i];
    }
    const auto markOf = [&](std::size_t k) {
        platform::EntryMark m;
        m.kind = "fdl"[numbers[k] % 3];
        m.dev = numbers[k];
        m.ino = numbers[(k + 1) % 6];
        m.hasBirth = (numbers[k] & 1) != 0;
        m.birthSec = m.hasBirth ? std::int64_t(numbers[(k + 2) % 6]) : 0;
        m.birthNsec = m.hasBirth ? std::uint32_t(numbers[(k + 3) % 6] % 1000000000u) : 0;
        m.size = numbers[(k + 4) % 6];
        m.mtimeNs = std::int64_t(numbers[(k + 5) % 6]);
        return m;
    };
    platform::MoveRecord made;
    made.sourceFolder = folders.front();
    made.sourceName = folders.size() > 1 ? folders[1].substr(1) : "tree";
    made.goneName = numbers[0] & 2 ? std::string(".dvgone-Ab3dE6gH9jK1") : std::string();
    made.target = folders.size() > 2 ? folders[2] : "/";
    made.targetMark = markOf(0);
    made.copied.push_back({"", markOf(1)});
    made.copied[0].mark.kind = 'd';
    for (std::size_t k = 3; k < folders.size() && k < 8; ++k) {
        made.copied.push_back({folders[k].substr(1), markOf(k % 6)});
    }
    const std::string madeText = platform::moveRecordText(made);
    platform::MoveRecord back;
    if (!madeText.empty() && platform::readMoveRecord(madeText, back)) {
        check(back == made, "a written move record reads back as another");
    }
    const platform::EntryMark someMark = markOf(2);
    platform::EntryMark markBack;
    check(platform::readEntryMark(platform::entryMarkText(someMark), markBack) && markBack == someMark,
          "a written mark does not read back");
    {
        const std::string line = journalLine("made:" + platform::entryMarkText(someMark) + " " + folders.back()) +
                                 journalLine("part:" + folders.back());
        JournalReader written;
        written.feed(line.data(), line.size());
        const std::vector<MadeEntry> back = written.takeMade();
        check(back.size() == 1 && back[0].mark == someMark && back[0].path == folders.back(),
              "a written made entry does not read back");
        check(written.takeParts() == std::vector<std::string>{folders.back()},
              "a written entry about to be made does not read back");
    }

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
