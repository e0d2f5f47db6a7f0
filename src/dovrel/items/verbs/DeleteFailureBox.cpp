#include "dovrel/items/verbs/DeleteFailureBox.h"

#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "platform/shell/Trash.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <sys/stat.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DeleteFailureBox", text);
}

// "「name」" for one item, "N 个项目" for more.
QString whatFailed(const QStringList &paths)
{
    return paths.size() == 1 ? tr("「%1」").arg(QFileInfo(paths.front()).fileName())
                             : tr("%1 个项目").arg(paths.size());
}

// True when the user chose to delete for good what the Trash refused.
bool askPermanentDelete(QWidget *parent, const DeleteFailures &failures)
{
    const QString question = failures.paths.size() == 1 ? tr("要永久删除它吗？永久删除后无法恢复。")
                                                        : tr("要永久删除它们吗？永久删除后无法恢复。");
    QMessageBox box(QMessageBox::Warning, tr("无法移到回收站"),
                    tr("%1无法移到回收站：%2").arg(whatFailed(failures.paths), trashFailureReason(failures.error)) +
                        QStringLiteral("\n\n") + question,
                    QMessageBox::NoButton, parent);
    QPushButton *remove = box.addButton(tr("永久删除"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    centerDialogOnCursorScreen(&box);
    box.exec();
    return box.clickedButton() == remove;
}

void tellDeleteFailed(QWidget *parent, const DeleteFailures &failures)
{
    QMessageBox box(QMessageBox::Warning, tr("删除失败"),
                    tr("%1无法删除：%2").arg(whatFailed(failures.paths), fileErrorReason(failures.error)),
                    QMessageBox::Ok, parent);
    centerDialogOnCursorScreen(&box);
    box.exec();
}

} // namespace

QString trashFailureReason(platform::Error err)
{
    const std::string trash = platform::homeTrashDir();
    struct stat st {};
    if (err == platform::kAccessDenied && ::lstat(trash.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        return tr("回收站的位置上是一个文件，不是文件夹：\n%1").arg(QFile::decodeName(trash.c_str()));
    }
    return fileErrorReason(err);
}

void deleteFilesSayingWhy(const QStringList &paths, bool permanent, QWidget *owner, QWidget *dialogParent)
{
    QPointer<QWidget> alive(owner);
    QPointer<QWidget> parent(dialogParent);
    const bool ownParent = dialogParent != nullptr;
    async::DeleteFiles(paths, permanent, [alive, parent, ownParent, permanent](const DeleteFailures &failures) {
        if (!alive || (ownParent && !parent)) {
            return; // the window that asked is gone: nobody to tell
        }
        if (permanent) {
            tellDeleteFailed(parent, failures);
        } else if (askPermanentDelete(parent, failures) && alive) {
            deleteFilesSayingWhy(failures.paths, true, alive, parent);
        }
    });
}
