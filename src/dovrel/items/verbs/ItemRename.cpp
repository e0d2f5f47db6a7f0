/*
 * Renames a file without replacing another entry, and words the messages for a rename that fails.
 * The kernel's no-replace rename is tried first; its error then decides between a plain rename, a
 * name-taken result, a move across file systems and a failure. The result carries the outcome and
 * errno, which the caller can pass on to the message functions.
 */
#include "dovrel/items/verbs/ItemRename.h"

#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/items/verbs/FileActionFailure.h"
#include "platform/fs/FileOps.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString renameTr(const char *text)
{
    return QCoreApplication::translate("ItemRename", text);
}

bool sameEntry(const struct stat &a, const struct stat &b)
{
    // Inode numbers are unique only within one file system, so the device is compared too.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool renameTargetTaken(const QString &oldPath, const QString &newPath)
{
    if (newPath == oldPath) {
        return false;
    }
    struct stat target {};
    // lstat looks at the link itself, so a dangling link still counts as an entry.
    if (::lstat(QFile::encodeName(newPath).constData(), &target) != 0) {
        return false;
    }
    struct stat source {};
    // When the source cannot be read, nothing proves the two are the same file, so the name counts
    // as taken.
    return ::lstat(QFile::encodeName(oldPath).constData(), &source) != 0 || !sameEntry(source, target);
}

RenameResult renameWithoutReplacing(const QString &oldPath, const QString &newPath)
{
    RenameResult result;
    const QByteArray from = QFile::encodeName(oldPath);
    const QByteArray to = QFile::encodeName(newPath);
    // The kernel checks and renames in one step, leaving no gap in which another program could
    // create the target.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        result.outcome = RenameOutcome::Renamed;
        return result;
    }
    // Saved at once, because the lstat calls in renameTargetTaken can overwrite errno.
    const int err = errno;
    if (err == EEXIST && !renameTargetTaken(oldPath, newPath)) {
        // A folder that ignores case: the new spelling of the same file.
        if (::rename(from.constData(), to.constData()) == 0) {
            result.outcome = RenameOutcome::Renamed;
            return result;
        }
        result.error = errno;
        return result;
    }
    if (err == EEXIST) {
        result.outcome = RenameOutcome::NameTaken;
        result.error = err;
        return result;
    }
    // EXDEV means the paths lie on different file systems, where a rename cannot work.
    if (err == EXDEV && !renameTargetTaken(oldPath, newPath) &&
        platform::movePath(from.toStdString(), to.toStdString()) == platform::kOk) {
        result.outcome = RenameOutcome::Renamed;
        return result;
    }
    // The outcome keeps its default, Failed.
    result.error = err;
    return result;
}

void showNameTakenBox(QWidget *parent, const QRect &over)
{
    platform::LoopWindow<QMessageBox> box(QMessageBox::NoIcon, QCoreApplication::translate("GlobalStrings", "Dovrel"),
                                          renameTr("此位置已含同名文件"), QMessageBox::Ok, parent);
    if (over.isEmpty()) {
        centerDialogOnCursorScreen(box.get());
    } else {
        centerDialogOnArea(box.get(), over);
    }
    platform::runDialog(box.get());
}

QString renameFailureText(const QString &oldPath, int error)
{
    return error != 0 ? fileActionFailureText(FileAction::Rename, {oldPath}, platform::fromErrno(error))
                      : renameTr("重命名失败，文件可能正在被其它程序占用");
}
