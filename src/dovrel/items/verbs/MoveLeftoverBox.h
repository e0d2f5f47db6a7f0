#pragma once
// What a move across file systems left in its source, told to the user: the
// entries that appeared or changed while it ran, or could not go, stay where
// they were (platform::finishMove), and this box names them, where they
// stand and why each stayed. Every such move also writes a log line
// (moveLeftoverLogLine). GUI thread for the box.
#include "platform/fs/MoveFinish.h"

#include <QString>

class QWidget;

// "「tree」已移到「/media/usb/tree」，但有 2 个项目留在了原处「/home/u/tree」：",
// then one line per entry ("d1/new.txt（移动期间新增）", "d2/c.txt（移动期间被
// 修改）", "mnt（这里挂载着另一个文件系统，没有进入）", "x（无法删除：…）"), at
// most kMoveLeftoverLines of them and "……另外 N 个项目" for the rest.
QString moveLeftoverText(const platform::MoveLeftovers &left);
constexpr int kMoveLeftoverLines = 12;
// "有项目留在原处".
QString moveLeftoverTitle();
// "移动未完成": the title for a move of an earlier run a start could not
// finish (left.unfinished), whose text says why, that the source stands
// whole where it was, and whether a later start finishes it.
QString unfinishedMoveTitle();
// One line for the log: the source, where it went, where what stayed stands
// and every entry with its reason (native paths, not translated).
QString moveLeftoverLogLine(const platform::MoveLeftovers &left);

// The box: moveLeftoverTitle, moveLeftoverText, one OK button; over
// `parent` (may be null), centred on the cursor's screen. Modal.
void showMoveLeftovers(QWidget *parent, const platform::MoveLeftovers &left);
