/*
 * Sums and empties Trash folders through their files, info and directorysizes entries. Measuring
 * lists the top of files and adds up the sizes below it; emptying walks files and info depth
 * first, through one GuardedDeleter per Trash folder. A failed deletion does not stop the walk, it
 * only turns the returned result false.
 */
#include "dovrel/clean/Trash.h"

#include "dovrel/clean/CleanPaths.h"
#include "platform/fs/FsProbe.h"
#include "platform/fs/GuardedDelete.h"

#include <QFile>

#include <string>
#include <vector>

namespace dvclean {

namespace {

using platform::fsprobe::EntryInfo;
using platform::fsprobe::Kind;

// The recursion starts at depth 0 with files or info itself, so a folder at depth 64 is still
// emptied and one at depth 65 returns false.
constexpr int kMaxTrashDepth = 64;

// Removes everything inside `folder` (links themselves, never their targets).
bool removeContents(const platform::GuardedDeleter &deleter, const std::string &folder, int depth)
{
    if (depth > kMaxTrashDepth) {
        return false;
    }
    bool ok = true;
    std::vector<std::string> subfolders;
    std::vector<std::string> files;
    // Names are collected before deletion, so the folder does not change while it is being listed.
    // A mount root goes with the files and is not descended into.
    platform::fsprobe::listFolder(folder, [&](const char *name, const EntryInfo &info) {
        (info.kind == Kind::Dir && !info.mountRoot ? subfolders : files).push_back(folder + '/' + name);
        return true;
    });
    for (const std::string &f : files) {
        // A trashed link is an entry of the Trash: it goes, its target stays.
        const platform::DeleteOutcome out = deleter.removeEntry(f);
        ok = (out.deleted || out.status == platform::DeleteStatus::NotFound) && ok;
    }
    for (const std::string &sub : subfolders) {
        // The call stands before ok: with ok first, an earlier failure would skip this subfolder.
        ok = removeContents(deleter, sub, depth + 1) && ok;
        const platform::DeleteOutcome out = deleter.remove(sub);
        ok = (out.deleted || out.status == platform::DeleteStatus::NotFound) && ok;
    }
    return ok;
}

} // namespace

TrashSize measureTrash(const QStringList &trashFolders)
{
    TrashSize size;
    for (const QString &trash : trashFolders) {
        const std::string files = QFile::encodeName(normalizePath(trash)).toStdString() + "/files";
        platform::fsprobe::listFolder(files, [&](const char *name, const EntryInfo &info) {
            // A file of 10 bytes and a folder holding 30 give 2 items and 40 bytes; a mount root
            // adds an item but no bytes.
            ++size.items;
            if (info.kind == Kind::Dir && !info.mountRoot) {
                size.bytes += folderBytes(files + '/' + name);
            } else if (info.kind == Kind::File) {
                size.bytes += static_cast<std::int64_t>(info.size);
            }
            return true;
        });
    }
    return size;
}

bool emptyTrash(const QStringList &trashFolders)
{
    bool ok = true;
    for (const QString &trash : trashFolders) {
        const std::string root = QFile::encodeName(normalizePath(trash)).toStdString();
        const platform::GuardedDeleter deleter(root);
        ok = removeContents(deleter, root + "/files", 0) && ok;
        ok = removeContents(deleter, root + "/info", 0) && ok;
        const platform::DeleteOutcome sizes = deleter.remove(root + "/directorysizes");
        ok = (sizes.deleted || sizes.status == platform::DeleteStatus::NotFound) && ok;
    }
    return ok;
}

} // namespace dvclean
