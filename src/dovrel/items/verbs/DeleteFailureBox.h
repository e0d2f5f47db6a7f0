#pragma once
// Delete with a say: what the Trash cannot take is offered for deleting for
// good, as file managers do, and what cannot be deleted at all is told with
// its reason. GUI thread.
#include "dovrel/items/files/FileTasks.h"

#include <QStringList>

class QWidget;

// Deletes `paths` on the pool (async::DeleteFiles: to the Trash, or for good
// when `permanent`). While `owner` lives (null: no window to outlive), a
// failure comes back as a box over `dialogParent` (may be null: a box of its
// own, centred on the cursor's screen), its sentence from
// fileActionFailureText:
// - items the Trash could not take but a delete for good could remove:
//   "无法移到回收站" says why and offers "永久删除", which deletes them for
//   good only when the user chooses it;
// - items that could not be deleted for good, or whose folder keeps them (a
//   read-only disk, no rights: a delete for good would fail too):
//   "删除失败" says why.
void deleteFilesSayingWhy(const QStringList &paths, bool permanent, QWidget *owner, QWidget *dialogParent);
