/*
 * Checks, before a file action starts, whether a folder would refuse it, and tells the user in a
 * modal box. The checks return a platform error or a sorted list, and the "OrSay" functions add
 * the box and return what the caller may go on with. A check holds only for the moment it is made,
 * so the action must still handle its own errors.
 */
#include "dovrel/items/verbs/FileActionGuard.h"

#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/startup/UserNotices.h"
#include "platform/fs/FileOps.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString guardTr(const char *text)
{
    return QCoreApplication::translate("FileActionGuard", text);
}

} // namespace

KeptItems itemsKeptByTheirFolder(const QStringList &paths)
{
    KeptItems out;
    for (const QString &path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        const platform::Error err = platform::entryRemovalBlocked(QFile::encodeName(path).toStdString());
        // An item already gone is no reason to stop: the action itself says
        // what became of it.
        if (err == platform::kOk || err == platform::kFileNotFound || err == platform::kPathNotFound) {
            out.free << path;
            continue;
        }
        // One box tells of all the kept items but has room for one reason, so the first error
        // stands for them all.
        if (out.kept.isEmpty()) {
            out.error = err;
        }
        out.kept << path;
    }
    return out;
}

void showFileActionFailure(QWidget *parent, FileAction action, const QStringList &paths, platform::Error err,
                           const QString &detail)
{
    platform::LoopWindow<QMessageBox> box(QMessageBox::Warning, fileActionFailureTitle(action),
                                          fileActionFailureText(action, paths, err, detail), QMessageBox::Ok, parent);
    centerDialogOnCursorScreen(box.get());
    platform::runDialog(box.get());
}

namespace {

// Shows the failure box either before returning or from the event loop. The queued form copies all
// it needs, as the caller's arguments are gone by the time it runs.
void say(QWidget *parent, FileAction action, const QStringList &paths, platform::Error err, SayWhen when)
{
    if (when == SayWhen::Now) {
        showFileActionFailure(parent, action, paths, err);
        return;
    }
    const QPointer<QWidget> alive(parent);
    // A cleared QPointer looks the same as one made from null. This flag tells a parent destroyed
    // meanwhile (no box) from a call that never had one (box without parent).
    const bool owned = parent != nullptr;
    QMetaObject::invokeMethod(
        qApp,
        [alive, owned, action, paths, err] {
            showWhenBoxesMayOpen([alive, owned, action, paths, err] {
                // Tested in the innermost step, since the parent may go away while the call is
                // queued or while boxes have to wait.
                if (!owned || alive) {
                    showFileActionFailure(alive, action, paths, err);
                }
            });
        },
        Qt::QueuedConnection);
}

} // namespace

QStringList itemsThatMayGoOrSay(FileAction action, const QStringList &paths, QWidget *parent, SayWhen when)
{
    const KeptItems items = itemsKeptByTheirFolder(paths);
    if (!items.kept.isEmpty()) {
        // With SayWhen::Now the box is answered before this returns, so the caller goes on with
        // the free items only after the user has closed it.
        say(parent, action, items.kept, items.error, when);
    }
    return items.free;
}

platform::Error folderKeepsNewEntriesOut(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    // AT_EACCESS checks with the effective user and group, the ones that creating a file is judged
    // by; plain access rules would use the real ones. An empty name counts as no obstacle.
    if (name.isEmpty() || ::faccessat(AT_FDCWD, name.constData(), W_OK | X_OK, AT_EACCESS) == 0) {
        return platform::kOk;
    }
    // A read-only mount answers EROFS, an unchangeable folder EPERM, missing rights EACCES.
    switch (errno) {
    case EROFS: return platform::kWriteProtect;
    case EACCES:
    case EPERM: return platform::kAccessDenied;
    // Other errors, such as ENOENT for a folder not there yet, count as no obstacle.
    // makeNewEntryOrSay relies on this to get as far as creating the missing folders.
    default: return platform::kOk;
    }
}

bool folderTakesThemOrSay(FileAction action, const QStringList &paths, const QString &folder, QWidget *parent,
                          SayWhen when)
{
    QStringList items = paths;
    items.removeAll(QString());
    // With no items left after the empty paths are dropped, the folder is not looked at and the
    // caller may go on without a box.
    const platform::Error err = items.isEmpty() ? platform::kOk : folderKeepsNewEntriesOut(folder);
    if (err == platform::kOk) {
        return true;
    }
    say(parent, action, items, err, when);
    return false;
}

platform::Error makeNewEntryOrSay(const QString &path, bool folder, QWidget *parent)
{
    const QByteArray name = QFile::encodeName(path);
    const QString parentFolder = QFileInfo(path).absolutePath();
    platform::Error err = folderKeepsNewEntriesOut(parentFolder);
    if (err == platform::kOk && !QDir().mkpath(parentFolder)) {
        // The folder could not be made, so the one above it is asked why: for "/a/b/c.txt" with
        // "/a/b" missing, "/a" is checked. If "/a" gives no reason, kPathNotFound is told, so a
        // failed mkpath cannot pass for success.
        err = folderKeepsNewEntriesOut(QFileInfo(parentFolder).absolutePath());
        err = err == platform::kOk ? platform::kPathNotFound : err;
    }
    if (err == platform::kOk) {
        if (folder) {
            // mkdir fails on a name that is taken, whatever holds it, so nothing existing is
            // touched. The process's umask narrows the mode.
            err = ::mkdir(name.constData(), 0777) == 0 ? platform::kOk : platform::lastError();
        } else {
            // O_EXCL makes the check for a taken name and the creation one step: a file or link
            // that appeared since the checks above makes open fail instead of being opened or
            // emptied.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            err = fd >= 0 ? platform::kOk : platform::lastError();
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    if (err != platform::kOk) {
        qWarning("new: %s could not be created: %s (%u)", name.constData(), platform::errorText(err).c_str(),
                 unsigned(err));
        showFileActionFailure(parent, FileAction::Create, {path}, err);
    }
    return err;
}

QString permanentDeleteQuestion(const QStringList &paths)
{
    return paths.size() == 1 ? guardTr("确定要永久删除「%1」吗？删除后无法恢复。").arg(QFileInfo(paths.front()).fileName())
                             : guardTr("确定要永久删除这 %1 个项目吗？删除后无法恢复。").arg(paths.size());
}

bool confirmPermanentDelete(QWidget *parent, const QStringList &paths)
{
    platform::LoopWindow<QMessageBox> box(QMessageBox::Question, guardTr("永久删除"), permanentDeleteQuestion(paths),
                                          QMessageBox::Yes | QMessageBox::No, parent,
                                          Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Pressing Enter without reading therefore keeps the files.
    box->setDefaultButton(QMessageBox::No);
    centerDialogOnCursorScreen(box.get());
    // Not answered (its window went, the program ends): nothing is deleted.
    return platform::runDialog(box.get()) == QMessageBox::Yes;
}
