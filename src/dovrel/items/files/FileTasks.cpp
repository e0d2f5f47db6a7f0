/*
 * Runs desktop file operations on pool threads and brings their outcome back to the GUI thread. A
 * starter in `async` queues a task, whose run() calls a blocking worker such as shellCopyOrMove or
 * shellDelete; the worker logs each failure and collects it in a failures struct. Copy and
 * shortcut tasks hand that struct to the report installed for the whole program, a delete task to
 * the callback it was given. Creations are announced to the desktop window before the work and
 * confirmed after it, so that order must be kept. The installed reports share one mutex and are
 * copied out before use.
 */
#include "dovrel/items/files/FileTasks.h"

#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/shell/ShortcutFileWriter.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "dovrel/items/verbs/MoveLeftoverBox.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Paths.h"
#include "platform/shell/ShellLaunch.h"
#include "platform/shell/Trash.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtDebug>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Encodes a path as the bytes the file system calls take; fromNative is the way back. Both go
// through QFile, so the two directions use the same encoding.
std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromNative(const std::string &path)
{
    return QFile::decodeName(path.c_str());
}

// Calls the desktop window's notifier of the action, while that window exists:
// a task may outlive the window that started it.
void notify(const FileActionInfo &action, const std::function<void(INewFileNotify *)> &call)
{
    if (action.notify) {
        callDeskWindow(action.notify, [&] { call(action.notify); });
    }
}

// A leading slash is the whole test: "/home/a" passes, while "a/b" and "" do not. Nothing is
// looked up on disk, so a path that passes may still be missing.
bool isOperand(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

// The items that took a new name because theirs was taken; each is announced
// as a single-file action of its own.
struct RenamedItems {
    // Held while onConflict appends. The list is read without it only after copyOrMoveItems has
    // returned.
    std::mutex mutex;
    std::vector<std::pair<QString, QString>> items; // source, new path
};

// Atomic because pool threads read it in the middle of a copy while another thread may set it.
std::atomic<int> g_reannounceAfterMs{10000};

// Guards both reports below. Hold it only to swap or copy one: a report called under it would
// deadlock if it installed another report.
std::mutex g_reportMutex;
FileTaskFailureReport g_failureReport;
MoveLeftoverReport g_leftoverReport;

// The pool takes ownership and deletes the task after run(), as auto-delete is left on. A caller
// must not touch the task after this call, and whatever a task queues for later has to be captured
// by value.
void start(QRunnable *task)
{
    QThreadPool::globalInstance()->start(task, 0);
}

// Tells the installed report, on the GUI thread, what a task could not do.
void reportFailures(FileAction action, const CopyFailures &failures)
{
    if (failures.paths.isEmpty()) {
        return;
    }
    // Copied under the lock and called later without it, so a report replaced in the meantime does
    // not affect this one.
    FileTaskFailureReport report;
    {
        std::lock_guard<std::mutex> lock(g_reportMutex);
        report = g_failureReport;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (report && app) {
        // A box waits for the program to be ready: a copy that failed at
        // the start (a move of an earlier run finished) holds nothing.
        QMetaObject::invokeMethod(
            app,
            [report, action, failures] {
                showWhenBoxesMayOpen(
                    [report, action, failures] { report(action, failures.paths, failures.error, failures.detail); });
            },
            Qt::QueuedConnection);
    }
}

// Appends a path but keeps the error and detail of the first failure only: if A fails with one
// error and B with another, the list holds A and B and the error stays A's. Callers can therefore
// pass the same struct through several operations.
void addFailure(CopyFailures *failures, const QString &path, platform::Error err, const QString &detail = QString())
{
    if (!failures) {
        return;
    }
    if (failures->paths.isEmpty()) {
        failures->error = err;
        failures->detail = detail;
    }
    failures->paths << path;
}

// What inside `source` made it fail, named for the user: an entry that holds
// nothing to copy (a named pipe, a socket, a device) by its path and kind.
// Looked at here, on the task's thread.
QString failedEntryDetail(const platform::FileOpResult &item)
{
    if (item.error != platform::kNotACopyableEntry) {
        return QString();
    }
    // `failedEntry` is relative to the source: source "/d/box" with entry "sub/pipe" gives
    // "/d/box/sub/pipe". When it is empty the source itself is the entry that could not be copied.
    const std::string path = item.failedEntry.empty() ? item.source : item.source + "/" + item.failedEntry;
    struct stat st {};
    const char *kind = QT_TRANSLATE_NOOP("FileTasks", "命名管道、套接字或设备");
    // lstat does not follow links, so the kind named is that of the entry itself. If the entry has
    // gone since the copy failed, the general wording above stays.
    if (::lstat(path.c_str(), &st) == 0) {
        kind = S_ISFIFO(st.st_mode)   ? QT_TRANSLATE_NOOP("FileTasks", "命名管道")
               : S_ISSOCK(st.st_mode) ? QT_TRANSLATE_NOOP("FileTasks", "套接字")
               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QT_TRANSLATE_NOOP("FileTasks", "设备文件")
                                                            : kind;
    }
    // The literals above are only marked for translation; the lookup happens here, with the same
    // context name.
    const QString what = QCoreApplication::translate("FileTasks", kind);
    if (item.failedEntry.empty()) {
        return QCoreApplication::translate("FileTasks", "它是%1，没有可以复制的内容。").arg(what);
    }
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls a file name containing "%2" would itself be filled in.
    return QCoreApplication::translate("FileTasks", "里面的「%1」是%2，没有可以复制的内容；请先把它移走或删除。")
        .arg(fromNative(item.failedEntry), what);
}

} // namespace

void setFileTaskFailureReport(FileTaskFailureReport report)
{
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_failureReport = std::move(report);
}

void tellFileTaskFailure(FileAction action, const QStringList &paths, platform::Error err, const QString &detail)
{
    showFileActionFailure(nullptr, action, paths, err, detail);
}

void setMoveLeftoverReport(MoveLeftoverReport report)
{
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_leftoverReport = std::move(report);
}

void tellMoveLeftovers(const platform::MoveLeftovers &left)
{
    showMoveLeftovers(nullptr, left);
}

// An empty record returns at once, so shellCopyOrMove can call this for every item that arrived.
// The log line is written before the report is looked up and does not depend on one being
// installed.
void reportMoveLeftovers(const platform::MoveLeftovers &left)
{
    if (left.empty()) {
        return;
    }
    qWarning().noquote() << moveLeftoverLogLine(left);
    MoveLeftoverReport report;
    {
        std::lock_guard<std::mutex> lock(g_reportMutex);
        report = g_leftoverReport;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (report && app) {
        QMetaObject::invokeMethod(
            app, [report, left] { showWhenBoxesMayOpen([report, left] { report(left); }); }, Qt::QueuedConnection);
    }
}

bool shellCopyOrMove(const QStringList &sources, const QString &destIn, bool move, const FileActionInfo &action,
                     CopyFailures *failures)
{
    const QString dest = toBackslashes(withoutTrailingSlash(destIn));
    QStringList converted;
    std::vector<std::string> items;
    // One bad path refuses the whole batch: with "/a/x" and "b" nothing is copied, and both are
    // listed as failed. This is settled before any announcement, so the desktop never waits for
    // files that will not come. An empty source list also returns false, but leaves `failures`
    // without paths.
    bool usable = isOperand(dest) && !sources.isEmpty();
    for (const QString &source : sources) {
        converted << toBackslashes(source);
        items.push_back(native(converted.back()));
        usable = usable && isOperand(source);
    }
    if (!usable) {
        qWarning() << "copy: refused, not absolute paths:" << sources << dest;
        for (const QString &source : sources) {
            addFailure(failures, source, platform::kInvalidParameter);
        }
        return false;
    }
    // Decides whether `dest` is a name or a folder. One source "/a/x" with "/b/y" not a folder is
    // written as "/b/y"; if "/b/y" is a folder, the item goes into it. With two or more sources
    // `dest` is taken as a folder. This must be worked out before makeDirs, which could create the
    // folder being tested for.
    const bool destIsTarget = sources.size() == 1 && !platform::isDirectory(native(dest));
    // Creates only the parent when `dest` is the new name itself, or a folder would take the place
    // of the file. A failure here is just logged; the copy is still tried and gives the error for
    // each item.
    if (!platform::makeDirs(native(destIsTarget ? QFileInfo(dest).absolutePath() : dest))) {
        qDebug() << "SHFileOperationW cannot create" << dest;
    }
    notify(action, [&](INewFileNotify *n) { n->OnFilesCreating(converted, dest, action); });
    FileActionInfo renamedAction = action;
    renamedAction.single = true;
    RenamedItems renamed;
    platform::FileOpCallbacks callbacks;
    // Called when `target` is taken. The fresh name is announced before it is handed back, so the
    // desktop knows it before the file appears, and it is kept to be confirmed at the end. The
    // callbacks capture locals by reference and are valid only during this call.
    callbacks.onConflict = [&](const std::string &source, const std::string &target) {
        const QString fresh = uniqueFilePath(fromNative(target));
        notify(action, [&](INewFileNotify *n) { n->OnFilesCreating(QStringList{fromNative(source)}, fresh, renamedAction); });
        std::lock_guard<std::mutex> lock(renamed.mutex);
        renamed.items.emplace_back(fromNative(source), fresh);
        return native(fresh);
    };
    // A long copy takes its name long after it was announced: it is
    // announced again as it takes it, so the desktop still places it where
    // it was dropped.
    const auto announced = std::chrono::steady_clock::now();
    callbacks.onNaming = [&](const std::string &source, const std::string &target) {
        // Measured from the first announcement on a steady clock, so setting the system time has
        // no effect. At 10000 ms, an item named after 4 s is not announced again, while one named
        // after 12 s is.
        if (std::chrono::steady_clock::now() - announced < std::chrono::milliseconds(copyReannounceAfterMs())) {
            return;
        }
        notify(action, [&](INewFileNotify *n) {
            n->OnFilesCreating(QStringList{fromNative(source)}, fromNative(target), renamedAction);
        });
    };
    std::vector<platform::FileOpResult> results;
    const platform::Error result =
        platform::copyOrMoveItems(items, native(dest), move, destIsTarget, callbacks, &results);
    // Results are matched to sources by position. A failure is recorded under the path as the
    // caller wrote it, not the converted one, so it can be compared with the caller's own list.
    for (std::size_t i = 0; i < results.size(); ++i) {
        const platform::FileOpResult &item = results[i];
        if (item.error == platform::kOk) {
            reportMoveLeftovers(item.left);
            continue;
        }
        // Whatever did not arrive left nothing half-made: copies take their name only when whole.
        qWarning("copy: %s could not be %s into %s: %s (%u)%s%s", item.source.c_str(), move ? "moved" : "copied",
                 native(dest).c_str(), platform::errorText(item.error).c_str(), unsigned(item.error),
                 item.failedEntry.empty() ? "" : ", at ", item.failedEntry.c_str());
        addFailure(failures, sources.value(int(i)), item.error, failedEntryDetail(item));
    }
    // Sent after failures too, so that each announcement made before the copy is closed. Renamed
    // items carry the result of the whole operation, not one of their own.
    notify(action, [&](INewFileNotify *n) {
        n->OnFilesCreated(converted, dest, action, static_cast<int>(result));
        for (const auto &item : renamed.items) {
            n->OnFilesCreated(QStringList{item.first}, item.second, renamedAction, static_cast<int>(result));
        }
    });
    return result == platform::kOk;
}

int copyReannounceAfterMs()
{
    return g_reannounceAfterMs.load();
}

void setCopyReannounceAfterMs(int ms)
{
    g_reannounceAfterMs.store(ms);
}

// The return value says nothing about success; a caller that needs to know must pass `failures`.
bool copyAndRename(const QString &path, const FileActionInfo &action, CopyFailures *failures)
{
    const QString target = uniqueCopyPath(path);
    shellCopyOrMove(QStringList{path}, target, false, action, failures);
    qDebug().noquote() << "src:" << path << ",dest:" << target;
    return true;
}

// Goes on after a failure, so one stuck item does not keep the others from being deleted. The
// first error is returned, while every failed path is collected.
int shellDelete(const QStringList &paths, bool permanent, DeleteFailures *failures)
{
    platform::Error first = platform::kOk;
    bool allKept = true;
    for (const QString &path : paths) {
        const QString item = toBackslashes(path);
        // The path is tested first, so an empty or relative one never reaches a call that deletes.
        const platform::Error err = !isOperand(item) ? platform::kInvalidParameter
                                    : permanent      ? platform::deletePath(native(item))
                                                     : platform::moveToTrash(native(item));
        if (err != platform::kOk) {
            qWarning("delete: %s could not be %s: %s (%u)", native(item).c_str(),
                     permanent ? "deleted" : "moved to the Trash", platform::errorText(err).c_str(), unsigned(err));
            if (first == platform::kOk) {
                first = err;
            }
            if (failures) {
                failures->paths << path;
            }
            // Stays true only while each failed item is one its folder holds on to. If two items
            // fail and just one of them is blocked, the result is false and a permanent delete may
            // still help. A refused path also makes it false.
            allKept = allKept && isOperand(item) && platform::entryRemovalBlocked(native(item)) != platform::kOk;
        }
    }
    if (failures) {
        failures->error = first;
        // The path check is needed because `allKept` starts out true and would otherwise be
        // reported when nothing failed.
        failures->permanentFails = !failures->paths.isEmpty() && allKept;
    }
    return static_cast<int>(first);
}

void openFilesWith(const QString &program, const QStringList &files)
{
    platform::LaunchCommand command;
    const platform::Error built = isOperand(program) ? platform::buildLaunchCommand(native(program), command)
                                                     : platform::kInvalidParameter;
    if (built != platform::kOk) {
        qDebug() << "open with failed:" << program << built;
        return;
    }
    for (const QString &file : files) {
        if (isOperand(file)) {
            // Added behind the arguments the launch command already has. Files that are refused
            // are skipped, and the program starts even if none are left.
            command.args.push_back(native(file));
        } else {
            qDebug() << "open with: not an absolute path:" << file;
        }
    }
    const platform::Error err =
        platform::startDetached(command.program, command.args, command.env, command.workingDir);
    if (err != platform::kOk) {
        qDebug() << "open with failed:" << program << err;
    }
}

namespace async {

DeleteFilesTask::DeleteFilesTask(QStringList p, bool perm, DeleteFailureReport report)
    : paths(std::move(p)), permanent(perm), onFailure(std::move(report))
{
}

void DeleteFilesTask::run()
{
    DeleteFailures failures;
    shellDelete(paths, permanent, &failures);
    QCoreApplication *app = QCoreApplication::instance();
    if (!failures.paths.isEmpty() && onFailure && app) {
        // The callback is moved out of the task and the failures are copied, as the task may be
        // deleted before the GUI thread gets to them. This leaves `onFailure` empty, so a task
        // object is good for one run.
        QMetaObject::invokeMethod(
            app,
            [report = std::move(onFailure), failures] {
                showWhenBoxesMayOpen([report, failures] { report(failures); });
            },
            Qt::QueuedConnection);
    }
}

CopyFilesTask::CopyFilesTask(QStringList p, QString d, bool m, const FileActionInfo &a)
    : paths(std::move(p)), dest(std::move(d)), move(m), action(a)
{
}

void CopyFilesTask::run()
{
    CopyFailures failures;
    shellCopyOrMove(paths, dest, move, action, &failures);
    reportFailures(move ? FileAction::Move : FileAction::Copy, failures);
}

OpenWithExe::OpenWithExe(QStringList f, QString p) : files(std::move(f)), program(std::move(p)) {}

void OpenWithExe::run()
{
    openFilesWith(program, files);
}

CopyAndRenameTask::CopyAndRenameTask(QStringList p, const FileActionInfo &a) : paths(std::move(p)), action(a) {}

void CopyAndRenameTask::run()
{
    // One struct collects the failures of all the copies, so the user gets a single report, with
    // the error of the first copy that failed.
    CopyFailures failures;
    for (const QString &path : paths) {
        copyAndRename(path, action, &failures);
    }
    reportFailures(FileAction::Copy, failures);
}

CreateLinkTask::CreateLinkTask(QString s, QString f, const FileActionInfo &a)
    : source(std::move(s)), folder(std::move(f)), action(a), noSuffix_(shortcutNoSuffix())
{
}

void CreateLinkTask::run()
{
    if (!isOperand(source) || !isOperand(folder)) {
        qDebug() << "shortcut refused:" << source << folder;
        return;
    }
    // The link name is chosen before the announcement, because the desktop has to be told the
    // final path.
    const QString link = uniqueShortcutPath(source, folder, noSuffix_);
    notify(action, [&](INewFileNotify *n) { n->OnFilesCreating(QStringList(), link, action); });
    // The last argument is the folder that holds the source. The trailing slash has to go first:
    // for "/a/b/" absolutePath() would give "/a/b" instead of "/a".
    const platform::Error err = writeShortcutFileOrWhy(source, link, QString(), QString(),
                                                        QFileInfo(withoutTrailingSlash(source)).absolutePath());
    const bool written = err == platform::kOk;
    notify(action, [&](INewFileNotify *n) { n->OnFilesCreated(QStringList(), link, action, written ? 1 : 0); });
    if (!written) {
        qWarning("shortcut: no shortcut to %s could be made in %s: %s (%u)", native(source).c_str(),
                 native(folder).c_str(), platform::errorText(err).c_str(), unsigned(err));
        CopyFailures failures;
        addFailure(&failures, source, err);
        reportFailures(FileAction::Link, failures);
    }
}

CopyOneFileTask::CopyOneFileTask(QString s, QString d) : source(std::move(s)), dest(std::move(d)) {}

void CopyOneFileTask::run()
{
    CopyFailures failures;
    if (!shellCopyOrMove(QStringList{source}, dest, false, FileActionInfo(), &failures)) {
        // A new file from its template: named as the file it was to be.
        failures.paths = QStringList{dest};
        reportFailures(FileAction::Create, failures);
    }
}

void DeleteFiles(const QStringList &paths, bool permanent, DeleteFailureReport onFailure)
{
    start(new DeleteFilesTask(paths, permanent, std::move(onFailure)));
}

// The action is copied into the task, so the pointer need only be valid during this call; null
// stands for a default action.
void CopyFiles(const QStringList &paths, const QString &dest, bool move, const FileActionInfo *action)
{
    start(new CopyFilesTask(paths, dest, move, action ? *action : FileActionInfo()));
}

void CopyAndRename(const QStringList &paths, const FileActionInfo *action)
{
    start(new CopyAndRenameTask(paths, action ? *action : FileActionInfo()));
}

void OpenWith(const QString &program, const QStringList &files)
{
    start(new OpenWithExe(files, program));
}

void CopyOneFile(QString source, QString dest)
{
    start(new CopyOneFileTask(std::move(source), std::move(dest)));
}

} // namespace async
