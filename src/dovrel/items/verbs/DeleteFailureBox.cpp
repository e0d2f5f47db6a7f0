#include "dovrel/items/verbs/DeleteFailureBox.h"

#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/items/verbs/FileActionFailure.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

QString deleteBoxTr(const char *text)
{
    return QCoreApplication::translate("DeleteFailureBox", text);
}

// True when the user chose to delete for good what the Trash refused.
bool askPermanentDelete(QWidget *parent, const DeleteFailures &failures)
{
    const QString question = failures.paths.size() == 1 ? deleteBoxTr("要永久删除它吗？永久删除后无法恢复。")
                                                        : deleteBoxTr("要永久删除它们吗？永久删除后无法恢复。");
    platform::LoopWindow<QMessageBox> box(QMessageBox::Warning, deleteBoxTr("无法移到回收站"),
                                          fileActionFailureText(FileAction::MoveToTrash, failures.paths,
                                                                failures.error) +
                                              QStringLiteral("\n\n") + question,
                                          QMessageBox::NoButton, parent);
    QPushButton *remove = box->addButton(deleteBoxTr("永久删除"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(deleteBoxTr("取消"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    centerDialogOnCursorScreen(box.get());
    // Not answered (its window went, the program ends): nothing is deleted.
    platform::runDialog(box.get());
    return box && box->clickedButton() == remove;
}

void tellDeleteFailed(QWidget *parent, const DeleteFailures &failures)
{
    platform::LoopWindow<QMessageBox> box(QMessageBox::Warning, deleteBoxTr("删除失败"),
                                          fileActionFailureText(FileAction::Delete, failures.paths, failures.error),
                                          QMessageBox::Ok, parent);
    centerDialogOnCursorScreen(box.get());
    platform::runDialog(box.get());
}

} // namespace

void deleteFilesSayingWhy(const QStringList &paths, bool permanent, QWidget *owner, QWidget *dialogParent)
{
    QPointer<QWidget> alive(owner);
    QPointer<QWidget> parent(dialogParent);
    const bool owned = owner != nullptr;
    const bool ownParent = dialogParent != nullptr;
    async::DeleteFiles(paths, permanent, [alive, parent, owned, ownParent, permanent](const DeleteFailures &failures) {
        if ((owned && !alive) || (ownParent && !parent)) {
            return; // the window that asked is gone: nobody to tell
        }
        // Where a delete for good must fail as well (the folder keeps its
        // entries), it is not offered: the box says why nothing was deleted.
        if (permanent || failures.permanentFails) {
            tellDeleteFailed(parent, failures);
        } else if (askPermanentDelete(parent, failures) && (!owned || alive)) {
            deleteFilesSayingWhy(failures.paths, true, alive, parent);
        }
    });
}
