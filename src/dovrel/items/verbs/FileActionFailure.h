#pragma once
// The one sentence that tells why a file action on desktop items failed:
// which item (its name, or how many), which action (moved to the Trash,
// deleted, renamed) and the true reason (a read-only disk, no rights, …).
// Every delete, Trash and rename message of the desktop and the boxes says it
// through here. GUI thread.
#include "platform/Error.h"

#include <QString>
#include <QStringList>

enum class FileAction { MoveToTrash, Delete, Rename, Move, Copy, Create, Link };

// "「a.txt」无法删除：介质受写入保护。"; "N 个项目…" for more than one path
// ("无法移到回收站", "无法删除", "无法重命名", "无法移动", "无法复制", "无法创建"
// for a new file or folder, "无法创建快捷方式" for a shortcut to it). The
// reason is the system's sentence for `err`, except a file where the home
// Trash folder should be, which is named as such.
// `detail`, when given, is the reason in place of the error's text (what
// inside the item failed, named).
QString fileActionFailureText(FileAction action, const QStringList &paths, platform::Error err,
                              const QString &detail = QString());

// The title of the box that says so: "无法移到回收站", "删除失败", "Dovrel"
// for a rename, "无法移动", "无法复制", "无法创建", "无法创建快捷方式".
QString fileActionFailureTitle(FileAction action);
