// A Trash record "info/<name>.trashinfo" as the Trash list reads it (any
// program of the user may have written it): read alone and through the
// folder's list. What it promises: a path read back is absolute, holds no
// NUL and no ".." part, and the record this program writes for it reads back
// as the same path and date; the path escape round trips for every text
// without a NUL, and a NUL, raw or escaped, is refused. Judged by GLib's URI
// unescaping (the one the desktops' Trash uses): a text decodes exactly when
// GLib decodes it, to the same bytes. And a record in the form the Trash
// specification gives, made of the fuzz bytes (any absolute path without a
// ".." part, escaped by GLib, a deletion time, other keys and groups
// around), is read with that path and time.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "platform/fs/Paths.h"
#include "platform/shell/Trash.h"

#include <glib.h>

#include <algorithm>

namespace trash_info_target {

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
    const bool ours = unescapeTrashPath(text, once);
    if (text.find('\0') == std::string::npos) {
        gchar *glib = g_uri_unescape_string(text.c_str(), nullptr);
        check(ours == (glib != nullptr) && (!ours || once == glib),
              ours ? "a text decodes otherwise than GLib decodes it" : "a text GLib decodes is refused");
        g_free(glib);
    }
    if (ours) {
        check(once.find('\0') == std::string::npos, "a decoded path holds a NUL");
        std::string twice;
        check(unescapeTrashPath(escapeTrashPath(once), twice) && twice == once, "a decoded path does not round trip");
    }
}


// The record of a path the fuzz bytes make, as the Trash specification
// gives it (the path escaped by GLib): read with that path and time.
void checkGeneratedRecord(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    std::string path;
    for (unsigned i = 1 + bytes.below(4); i > 0; --i) {
        std::string name = bytes.utf8Text(10);
        name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
        path += "/" + (name.empty() || name == "." || name == ".." ? "x" + name : name);
    }
    gchar *escaped = g_uri_escape_string(path.c_str(), "/", bytes.flag());
    const std::string date = "20" + std::to_string(10 + bytes.below(90)) + "-0" + std::to_string(1 + bytes.below(9)) +
                             "-1" + std::to_string(bytes.below(10)) + "T0" + std::to_string(bytes.below(10)) + ":1" +
                             std::to_string(bytes.below(10)) + ":2" + std::to_string(bytes.below(10));
    const char *eol = bytes.flag() ? "\r\n" : "\n";
    std::string text = bytes.flag() ? std::string("# a note") + eol : std::string();
    text += std::string("[Trash Info]") + eol;
    const bool dateFirst = bytes.flag();
    if (dateFirst) {
        text += "DeletionDate=" + date + eol;
    }
    text += std::string("Path=") + escaped + eol;
    if (!dateFirst) {
        text += "DeletionDate=" + date + eol;
    }
    if (bytes.flag()) {
        text += std::string("X-Other=1") + eol + "[Other Group]" + eol + "Path=/elsewhere" + eol;
    }
    g_free(escaped);
    dvfuzz::emptyFolder(g_trash);
    if (!dvfuzz::writeFile(g_trash + "/files/made", "item") || !dvfuzz::writeFile(g_trash + "/info/made.trashinfo", text)) {
        return;
    }
    platform::TrashEntry entry;
    check(platform::readTrashInfo(g_trash, "made", entry) == platform::kOk, "a record of the documented form is refused:\n" + text);
    check(entry.originalPath == path && entry.deletionDate == date, "a record of the documented form reads otherwise:\n" + text);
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
    checkGeneratedRecord(data, size);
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

} // namespace trash_info_target
