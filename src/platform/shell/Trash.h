#pragma once
// The recycle bin: the user's freedesktop Trash. A trashed item lies in
// "<trash>/files/<name>" and is described by "<trash>/info/<name>.trashinfo"
// (its original path and deletion time), so any file manager can list and
// restore it. Items on the home filesystem go to the home Trash
// ($XDG_DATA_HOME/Trash); items on other filesystems go to that filesystem's
// own Trash at its top folder (".Trash/<uid>" when the administrator made a
// shared ".Trash", else ".Trash-<uid>").
#include "platform/Error.h"

#include <string>
#include <vector>

namespace platform {

struct TrashEntry {
    std::string trashDir;     // the Trash folder that holds the item
    std::string name;         // its name under files/ (and info/<name>.trashinfo)
    std::string originalPath; // absolute path it had before it was trashed
    std::string deletionDate; // local time "YYYY-MM-DDThh:mm:ss", as recorded

    std::string filesPath() const; // trashDir/files/name
    std::string infoPath() const;  // trashDir/info/name.trashinfo
};

// $XDG_DATA_HOME/Trash (not created).
std::string homeTrashDir();

// The Trash folders of the user that exist: the home Trash first, then those
// at the top of mounted filesystems.
std::vector<std::string> trashDirs();

// Moves a file, link or folder tree to the Trash of its filesystem and writes
// its record. Empty and relative paths, the root folder and a Trash folder
// itself are refused (kInvalidParameter). An entry that cannot leave its
// folder gets the reason of entryRemovalBlocked (kWriteProtect, kAccessDenied)
// before anything is written. `entry` (optional) receives the record.
Error moveToTrash(const std::string &path, TrashEntry *entry = nullptr);

// Every item of one Trash folder that has a readable record whose item is
// there, in no particular order.
std::vector<TrashEntry> listTrash(const std::string &trashDir);

// Reads one record. kInvalidData when it is not a Trash record or has no
// usable path; records larger than 64 KiB are refused.
Error readTrashInfo(const std::string &trashDir, const std::string &name, TrashEntry &out);

// Puts the item back at its original path (missing parent folders are
// created) and removes its record. kAlreadyExists when something occupies
// that path: nothing is replaced.
Error restoreFromTrash(const TrashEntry &entry);

// The record's text for an original path and a deletion date. `recordedPath`
// is the absolute path (home Trash) or the path relative to the filesystem's
// top folder (a top-folder Trash); it is written %-escaped.
std::string trashInfoText(const std::string &recordedPath, const std::string &deletionDate);

// "%"-escaping of a path as the record keeps it, and back. Decoding fails
// (false) on a malformed escape or a NUL, escaped ("%00") or raw, so that
// unescapeTrashPath(escapeTrashPath(p)) gives p back for every p without a NUL.
std::string escapeTrashPath(const std::string &path);
bool unescapeTrashPath(const std::string &text, std::string &out);

} // namespace platform
