#pragma once
// Renaming an item's file the same way wherever the user renames it (on the
// desktop, in a box tab): another entry of the new name (a dangling link, a
// file whose name differs only in case) is never replaced, and the user is
// told so in one box. GUI thread for the boxes.
#include <QRect>
#include <QString>

class QWidget;

// True when `newPath` names an entry of its own (a link is counted itself,
// dangling or not) other than the file at `oldPath`; a new spelling of the
// same file (a folder that ignores case) is not taken.
bool renameTargetTaken(const QString &oldPath, const QString &newPath);

enum class RenameOutcome { Renamed, NameTaken, Failed };

struct RenameResult {
    RenameOutcome outcome = RenameOutcome::Failed;
    int error = 0; // errno of a failed move
};

// Moves `oldPath` to `newPath`, never over another entry (an entry that
// appears meanwhile included); across file systems by copy and delete.
RenameResult renameWithoutReplacing(const QString &oldPath, const QString &newPath);

// "此位置已含同名文件" in a box without an icon, title "Dovrel", one OK
// button; over `parent` (may be null), centred on `over` in screen
// coordinates, or on the cursor's screen when `over` is empty. Modal.
void showNameTakenBox(QWidget *parent, const QRect &over);

// Why renaming `oldPath` failed, in the user's words: the item, the action
// and the system's reason for `error` (fileActionFailureText), else
// "重命名失败，文件可能正在被其它程序占用".
QString renameFailureText(const QString &oldPath, int error);
