// A Trash record "info/<name>.trashinfo" as the Trash list reads it (any
// program of the user may have written it): read alone and through the
// folder's list. What it promises: a path read back is absolute, holds no
// NUL and no ".." part, and the record this program writes for it reads back
// as the same path and date; the path escape round trips for every text
// without a NUL, and a NUL, raw or escaped, is refused.
#include "FuzzSupport.h"

#include "platform/fs/Paths.h"
#include "platform/shell/Trash.h"

namespace {

std::string g_trash;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("trash_info", what);
    }
}

void checkEscape(const std::string &text)
{
    using namespace platform;
    std::string back;
    const bool decoded = unescapeTrashPath(escapeTrashPath(text), back);
    if (text.find('\0') == std::string::npos) {
        check(decoded && back == text, "unescape(escape(x)) is not x");
    } else {
        check(!decoded, "a path with a NUL was escaped and read back");
    }
    std::string once;
    if (unescapeTrashPath(text, once)) {
        check(once.find('\0') == std::string::npos, "a decoded path holds a NUL");
        std::string twice;
        check(unescapeTrashPath(escapeTrashPath(once), twice) && twice == once, "a decoded path does not round trip");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    g_trash = platform::homeTrashDir();
    const std::string seeds = dvfuzz::seedOutputFolder();
    if (!seeds.empty()) {
        using platform::trashInfoText;
        dvfuzz::writeSeed("plain", trashInfoText("/home/user/Documents/report.txt", "2026-02-28T09:15:00"));
        dvfuzz::writeSeed("blanks-and-signs",
                          trashInfoText("/home/user/a b/c#d?e&f=g+h;i%j.txt", "2025-12-31T23:59:59"));
        dvfuzz::writeSeed("unicode", trashInfoText("/home/用户/桌面/笔记 (1).md", "2026-01-02T03:04:05"));
        dvfuzz::writeSeed("top-folder", trashInfoText("photos/2024/IMG 0001.JPG", "2024-06-01T12:00:00"));
        dvfuzz::writeSeed("other-program",
                          "# written elsewhere\r\n[Trash Info]\r\nPath=/tmp/x%20y\r\nDeletionDate=2024-01-02T03:04:05\r\n"
                          "[Other]\r\nPath=/not/this\r\n");
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace platform;
    const std::string text(reinterpret_cast<const char *>(data), size);
    checkEscape(text);
    dvfuzz::emptyFolder(g_trash);
    if (!dvfuzz::writeFile(g_trash + "/files/fuzz", "item") ||
        !dvfuzz::writeFile(g_trash + "/info/fuzz.trashinfo", data, size)) {
        return 0;
    }
    TrashEntry entry;
    const bool read = readTrashInfo(g_trash, "fuzz", entry) == kOk;
    const std::vector<TrashEntry> listed = listTrash(g_trash);
    check(listed.size() == (read ? 1u : 0u), "the list and the record disagree");
    if (!read) {
        return 0;
    }
    const std::string &path = entry.originalPath;
    check(!path.empty() && path[0] == '/', "a relative original path in the home Trash");
    check(path.find('\0') == std::string::npos, "an original path with a NUL");
    check(("/" + path + "/").find("/../") == std::string::npos, "an original path with a \"..\" part");
    check(listed[0].originalPath == path && listed[0].deletionDate == entry.deletionDate,
          "the list reads the record otherwise");
    // What this program writes for the entry reads back as the same entry
    // (the dates it writes are its own, without line breaks).
    if (entry.deletionDate.find_first_of("\r\n") == std::string::npos) {
        check(dvfuzz::writeFile(g_trash + "/info/fuzz.trashinfo", trashInfoText(path, entry.deletionDate)),
              "cannot write the record again");
        TrashEntry again;
        check(readTrashInfo(g_trash, "fuzz", again) == kOk, "the written record does not read");
        check(again.originalPath == path && again.deletionDate == entry.deletionDate,
              "the written record reads otherwise");
    }
    return 0;
}
