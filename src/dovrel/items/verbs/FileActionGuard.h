#pragma once
// Before a rename, a delete or a move of desktop items is asked for or
// started, the items their folder keeps (a read-only disk, no rights, an
// unchangeable folder: platform::entryRemovalBlocked) are found, and the user
// is told at once, in the one sentence of fileActionFailureText, what cannot
// be done and why. The desktop and the boxes go through here for every verb
// that takes an item from its folder: F2 and "重命名", Delete and Shift+Delete,
// "删除", a drop on the Recycle Bin, cut and a move into a folder. GUI thread.
#include "dovrel/items/verbs/FileActionFailure.h"

#include <QStringList>

class QWidget;

struct KeptItems {
    QStringList kept;  // their folder keeps them where they are
    QStringList free;  // nothing found that keeps them
    platform::Error error = platform::kOk; // why the first kept one is kept
};

// Sorts `paths` (empty ones are dropped) by whether their folder lets them go.
KeptItems itemsKeptByTheirFolder(const QStringList &paths);

// The failure box of `action` for `paths`: its title (fileActionFailureTitle),
// its sentence, one OK button; over `parent` (may be null), centred on the
// cursor's screen. Modal.
void showFileActionFailure(QWidget *parent, FileAction action, const QStringList &paths, platform::Error err,
                           const QString &detail = QString());

// Tells at once (showFileActionFailure) why `action` cannot be done for the
// items of `paths` their folder keeps, and gives back the others, with which
// the caller goes on; an empty list when nothing is left to do. `queued`
// shows the box from the event loop right after (for a caller inside a drop,
// whose drag must end first) instead of before returning.
enum class SayWhen { Now, Queued };
QStringList itemsThatMayGoOrSay(FileAction action, const QStringList &paths, QWidget *parent,
                                SayWhen when = SayWhen::Now);

// Why `folder` takes no new entry now: kWriteProtect on a read-only file
// system, kAccessDenied when the caller may not change it or it is
// unchangeable; kOk when nothing stops it (or it is not there: the action
// itself says so).
platform::Error folderKeepsNewEntriesOut(const QString &folder);

// Says at once (or queued, as above) why `paths` cannot be copied, or moved
// (`action` Copy or Move), into `folder` when the folder takes nothing new;
// true when the caller may go on.
bool folderTakesThemOrSay(FileAction action, const QStringList &paths, const QString &folder, QWidget *parent,
                          SayWhen when = SayWhen::Now);

// Makes the new, empty folder (`folder` true) or file `path`, never over a
// name taken meanwhile, and tells at once why it could not (the box of
// showFileActionFailure: "「新建文件夹」无法创建：介质受写入保护。", and a log
// line). Returns kOk or the error told. GUI thread.
platform::Error makeNewEntryOrSay(const QString &path, bool folder, QWidget *parent);

// Asks before deleting `paths` for good: "确定要永久删除「a.txt」吗？…" for one
// item, "…这 N 个项目吗？…" for more; title "永久删除", Yes and No (the
// default). True to go on. Over `parent` (may be null), centred on the
// cursor's screen.
bool confirmPermanentDelete(QWidget *parent, const QStringList &paths);
// The question's text.
QString permanentDeleteQuestion(const QStringList &paths);
