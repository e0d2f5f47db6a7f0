#pragma once
// The file operations the user starts on the desktop layer, run on Qt's
// global thread pool so the GUI thread never waits for them: copy, move,
// duplicate, shortcut, delete (to the Trash or for good) and open-with.
// Nothing is ever replaced: a name clash gets a new name by uniqueFilePath.
// Empty and relative paths are refused. Operations that create files in a
// desktop folder announce them through the action's INewFileNotify (while
// that desktop window exists: callDeskWindow) before and after the operation.
#include "dovrel/items/files/FileActionInfo.h"
#include "dovrel/items/verbs/FileActionFailure.h"
#include "platform/Error.h"
#include "platform/fs/MoveFinish.h"

#include <QRunnable>
#include <QString>
#include <QStringList>

#include <functional>

// What a delete could not do: the items left where they were, the first
// failure's error, and whether every one of them is kept by its folder (a
// read-only disk, no rights: platform::entryRemovalBlocked), so that a delete
// for good would fail as well.
struct DeleteFailures {
    QStringList paths;
    platform::Error error = platform::kOk;
    bool permanentFails = false;
};
// Told on the GUI thread, once, when anything could not be deleted.
using DeleteFailureReport = std::function<void(const DeleteFailures &failures)>;

// What a copy, a move, a new file or a shortcut could not do: the items as
// the user knows them (the sources; for a new file, the file it was to be)
// and the first failure's error.
struct CopyFailures {
    QStringList paths;
    platform::Error error = platform::kOk;
    // What inside the first item failed and why, as the box says it ("" when
    // the item itself failed): a named pipe in a folder, by its path.
    QString detail;
};

// Where the file tasks tell what they could not do: on the GUI thread, once
// per task, with the action (Copy, Move, Create or Link). Each failure is
// logged as well. The program installs tellFileTaskFailure; without a report
// failures are only logged.
using FileTaskFailureReport =
    std::function<void(FileAction action, const QStringList &paths, platform::Error err, const QString &detail)>;
void setFileTaskFailureReport(FileTaskFailureReport report);
// The program's report: the failure box (showFileActionFailure) over no window.
void tellFileTaskFailure(FileAction action, const QStringList &paths, platform::Error err,
                         const QString &detail = QString());

// Where a move across file systems tells what stayed in its source (what
// appeared or changed while it ran, or could not go): on the GUI thread,
// once per source. Each is logged as well. The program installs
// tellMoveLeftovers; without a report it is only logged.
using MoveLeftoverReport = std::function<void(const platform::MoveLeftovers &left)>;
void setMoveLeftoverReport(MoveLeftoverReport report);
// The program's report: the box of showMoveLeftovers over no window.
void tellMoveLeftovers(const platform::MoveLeftovers &left);
// Logs (always) and reports (through the installed report, from any thread)
// what a move left in its source.
void reportMoveLeftovers(const platform::MoveLeftovers &left);

namespace async {

class DeleteFilesTask : public QRunnable {
public:
    DeleteFilesTask(QStringList paths, bool permanent, DeleteFailureReport onFailure = {});
    void run() override;

    QStringList paths;
    bool permanent;
    DeleteFailureReport onFailure;
};

class CopyFilesTask : public QRunnable {
public:
    CopyFilesTask(QStringList paths, QString dest, bool move, const FileActionInfo &action);
    void run() override;

    QStringList paths;
    QString dest;
    bool move;
    FileActionInfo action;
};

class OpenWithExe : public QRunnable {
public:
    OpenWithExe(QStringList files, QString program);
    void run() override;

    QStringList files;
    QString program;
};

class CopyAndRenameTask : public QRunnable {
public:
    CopyAndRenameTask(QStringList paths, const FileActionInfo &action);
    void run() override;

    QStringList paths;
    FileActionInfo action;
};

// Build it on the GUI thread: it takes the shortcut-name setting then.
class CreateLinkTask : public QRunnable {
public:
    CreateLinkTask(QString source, QString folder, const FileActionInfo &action);
    void run() override;

    QString source;
    QString folder;
    FileActionInfo action;

private:
    bool noSuffix_;
};

class CopyOneFileTask : public QRunnable {
public:
    CopyOneFileTask(QString source, QString dest);
    void run() override;

    QString source;
    QString dest;
};

// Starters: each hands a new task to the global pool and returns at once.
// `onFailure` (optional) is called on the GUI thread with what could not be deleted.
void DeleteFiles(const QStringList &paths, bool permanent, DeleteFailureReport onFailure = {});
void CopyFiles(const QStringList &paths, const QString &dest, bool move, const FileActionInfo *action);
void CopyAndRename(const QStringList &paths, const FileActionInfo *action);
void OpenWith(const QString &program, const QStringList &files);
void CopyOneFile(QString source, QString dest);

} // namespace async

// Copies or moves `sources` into the folder `dest`, or, for a single source
// when `dest` is no existing folder, to `dest` itself. A clash takes the
// next free name (announced on its own as a single-file action). A copy
// takes its name only when whole; one that took longer than
// copyReannounceAfterMs() is announced again, on its own as a single-file
// action, just before it takes its name, so that the desktop still places it
// where it was dropped. True when every item arrived; otherwise each failure
// is logged and `failures` (optional) receives the sources that did not
// arrive and the first error. A move that arrived but left something of its
// source behind (it appeared or changed meanwhile) says so through
// reportMoveLeftovers.
bool shellCopyOrMove(const QStringList &sources, const QString &dest, bool move, const FileActionInfo &action,
                     CopyFailures *failures = nullptr);

// 10000 ms, well within the life of an announcement the desktop keeps; tests set another.
int copyReannounceAfterMs();
void setCopyReannounceAfterMs(int ms);

// Copies `path` to uniqueCopyPath(path) with `action`; true. What failed goes
// to `failures` (optional), as for shellCopyOrMove.
bool copyAndRename(const QString &path, const FileActionInfo &action, CopyFailures *failures = nullptr);

// Moves each path to the Trash, or deletes it for good when `permanent`.
// Returns 0, or the first failure's error number (87 for an empty or
// relative path, which is left alone). Each failure is logged with its
// reason; `failures` (optional) receives the paths left and the first error.
int shellDelete(const QStringList &paths, bool permanent, DeleteFailures *failures = nullptr);

// Starts `program` (a program file or launcher) with the files as separate
// arguments; failures are logged and otherwise ignored.
void openFilesWith(const QString &program, const QStringList &files);
