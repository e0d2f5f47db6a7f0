/*
 * Builds the texts of a failed file action. The sentence is put together from a template chosen by
 * the action, the items' name or count, and a reason; the reason is the caller's detail when there
 * is one, otherwise it is worked out from the error.
 */
#include "dovrel/items/verbs/FileActionFailure.h"

#include "dovrel/core/base/ChosenFile.h"
#include "platform/shell/Trash.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString failureTr(const char *text)
{
    return QCoreApplication::translate("FileActionFailure", text);
}

// "「name」" for one item, "N 个项目" for more.
QString whatFailed(const QStringList &paths)
{
    // One path "/home/u/a.txt" gives 「a.txt」, three paths give "3 个项目". An empty list takes the
    // second form too, with 0.
    return paths.size() == 1 ? failureTr("「%1」").arg(QFileInfo(paths.front()).fileName())
                             : failureTr("%1 个项目").arg(paths.size());
}

QString reason(FileAction action, platform::Error err)
{
    const std::string trash = platform::homeTrashDir();
    struct stat st {};
    // The error alone does not tell a misplaced file from missing rights, so the Trash's place is
    // looked at as well. When lstat fails, the general sentence for the error is used.
    if (action == FileAction::MoveToTrash && err == platform::kAccessDenied && ::lstat(trash.c_str(), &st) == 0 &&
        !S_ISDIR(st.st_mode)) {
        return failureTr("回收站的位置上是一个文件，不是文件夹：\n%1").arg(QFile::decodeName(trash.c_str()));
    }
    return fileErrorReason(err);
}

} // namespace

QString fileActionFailureText(FileAction action, const QStringList &paths, platform::Error err, const QString &detail)
{
    // QT_TRANSLATE_NOOP only marks the text for the translation tools and yields it unchanged;
    // failureTr looks it up at run time, so both must name the same context. The last branch
    // serves Copy.
    const char *sentence = action == FileAction::MoveToTrash ? QT_TRANSLATE_NOOP("FileActionFailure", "%1无法移到回收站：%2")
                           : action == FileAction::Delete    ? QT_TRANSLATE_NOOP("FileActionFailure", "%1无法删除：%2")
                           : action == FileAction::Rename    ? QT_TRANSLATE_NOOP("FileActionFailure", "%1无法重命名：%2")
                           : action == FileAction::Move      ? QT_TRANSLATE_NOOP("FileActionFailure", "%1无法移动：%2")
                           : action == FileAction::Create    ? QT_TRANSLATE_NOOP("FileActionFailure", "%1无法创建：%2")
                           : action == FileAction::Link ? QT_TRANSLATE_NOOP("FileActionFailure", "%1无法创建快捷方式：%2")
                                                        : QT_TRANSLATE_NOOP("FileActionFailure", "%1无法复制：%2");
    // Both values go in with one arg call, so a file name that itself contains "%2" is not taken
    // for the reason's place.
    return failureTr(sentence).arg(whatFailed(paths), detail.isEmpty() ? reason(action, err) : detail);
}

QString fileActionFailureTitle(FileAction action)
{
    switch (action) {
    // Looked up in the context that the delete boxes use for the same titles, so one translation
    // serves both.
    case FileAction::MoveToTrash: return QCoreApplication::translate("DeleteFailureBox", "无法移到回收站");
    case FileAction::Delete: return QCoreApplication::translate("DeleteFailureBox", "删除失败");
    case FileAction::Rename: return QCoreApplication::translate("GlobalStrings", "Dovrel");
    case FileAction::Move: return failureTr("无法移动");
    case FileAction::Copy: return failureTr("无法复制");
    case FileAction::Create: return failureTr("无法创建");
    case FileAction::Link: return failureTr("无法创建快捷方式");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new action has no title.
    return QString();
}
