#include "dovrel/items/verbs/FileActionGuard.h"

#include "dovrel/core/screens/WindowSnap.h"
#include "platform/fs/FileOps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace {

QString tr(const char *text)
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
        if (out.kept.isEmpty()) {
            out.error = err;
        }
        out.kept << path;
    }
    return out;
}

void showFileActionFailure(QWidget *parent, FileAction action, const QStringList &paths, platform::Error err)
{
    QMessageBox box(QMessageBox::Warning, fileActionFailureTitle(action), fileActionFailureText(action, paths, err),
                    QMessageBox::Ok, parent);
    centerDialogOnCursorScreen(&box);
    box.exec();
}

QStringList itemsThatMayGoOrSay(FileAction action, const QStringList &paths, QWidget *parent, SayWhen when)
{
    const KeptItems items = itemsKeptByTheirFolder(paths);
    if (items.kept.isEmpty()) {
        return items.free;
    }
    if (when == SayWhen::Now) {
        showFileActionFailure(parent, action, items.kept, items.error);
        return items.free;
    }
    const QPointer<QWidget> alive(parent);
    const bool owned = parent != nullptr;
    QMetaObject::invokeMethod(
        qApp,
        [alive, owned, action, items] {
            if (!owned || alive) {
                showFileActionFailure(alive, action, items.kept, items.error);
            }
        },
        Qt::QueuedConnection);
    return items.free;
}

QString permanentDeleteQuestion(const QStringList &paths)
{
    return paths.size() == 1 ? tr("确定要永久删除「%1」吗？删除后无法恢复。").arg(QFileInfo(paths.front()).fileName())
                             : tr("确定要永久删除这 %1 个项目吗？删除后无法恢复。").arg(paths.size());
}

bool confirmPermanentDelete(QWidget *parent, const QStringList &paths)
{
    QMessageBox box(QMessageBox::Question, tr("永久删除"), permanentDeleteQuestion(paths),
                    QMessageBox::Yes | QMessageBox::No, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setDefaultButton(QMessageBox::No);
    centerDialogOnCursorScreen(&box);
    return box.exec() == QMessageBox::Yes;
}
