#pragma once
// The user's freedesktop Trash: its size and emptying it.
#include <QStringList>

#include <cstdint>

namespace dvclean {

struct TrashSize {
    std::int64_t bytes = 0; // all files inside the trashed items
    std::int64_t items = 0; // trashed items (a trashed folder counts once)
};

// Sums the given Trash folders.
TrashSize measureTrash(const QStringList &trashFolders);

// Deletes every trashed item with its record; false when anything stayed.
bool emptyTrash(const QStringList &trashFolders);

} // namespace dvclean
