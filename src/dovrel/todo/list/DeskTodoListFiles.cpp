// The task list's note dialog and linked-file commands.
#include "dovrel/todo/list/DeskTodoList.h"

#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/window/DVTodoWindow.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"
#include "dovrel/core/base/OutsideOpener.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTextEdit>
#include <QUrl>

#include <cmath>

void DeskTodoList::editNote(const QString &id)
{
    const JSTodoNode *found = findTask(id);
    if (!found) {
        return;
    }
    const std::string todoId = found->todo_id;
    // The dialog waits in a loop of its own: the note goes to the task by its
    // id (the manager refuses one deleted meanwhile), and a list closed
    // meanwhile keeps nothing.
    platform::LoopWindow<QDialog> owned(dialogParent());
    QDialog &dialog = *owned.get();
    dialog.setWindowTitle(tr("任务备注"));
    dialog.resize(static_cast<int>(std::floor(380 * scale + 0.5)), static_cast<int>(std::floor(220 * scale + 0.5)));
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QTextEdit(&dialog);
    edit->setTabChangesFocus(true); // Tab goes on to the dialog's buttons
    edit->setPlainText(found->note);
    layout->addWidget(edit, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The toolkit's own button texts are English on a system without its translations.
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    platform::tabButtonsAsShown(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    applyDialogScale(&dialog, scale);
    dialog.setWindowModality(Qt::ApplicationModal); // placing shows it; modal before that
    showPopupNearWidget(&dialog, this, false);
    if (platform::runDialog(owned.get(), this) == QDialog::Accepted && manager) {
        manager->SetTodoNote(todoId, edit->toPlainText());
    }
}

void DeskTodoList::openTaskFile(const QString &id)
{
    const QString path = taskFilePath(id);
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo info(path);
    const auto gone = [this, &path] {
        platform::box::warning(dialogParent(), tr("待办清单"), tr("文件已不存在：\n%1").arg(path));
    };
    if (!info.exists()) {
        gone();
        return;
    }
    // Links may come from an imported list: a program or launcher only runs
    // after the user says so.
    const bool runs = info.isFile() &&
                      (info.isExecutable() || info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0);
    if (runs) {
        const QPointer<DeskTodoList> alive(this);
        if (platform::box::question(dialogParent(), tr("待办清单"),
                                    tr("关联的文件是一个程序或启动器：\n%1\n\n确定要运行它吗？").arg(path),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes ||
            !alive) {
            return;
        }
        // Removed while the question waited: said as before it.
        if (!QFileInfo::exists(path)) {
            gone();
            return;
        }
    }
    // Always a local-file URL: the path is never read as URL text.
    openOutside(QUrl::fromLocalFile(path));
}

void DeskTodoList::linkFile(const QString &id)
{
    if (!findTask(id)) {
        return;
    }
    const QPointer<DeskTodoList> alive(this);
    const QString path = getOpenFileNameFromDesktopLayer(this, tr("选择要关联的文件"), QString(), QString());
    if (!path.isEmpty() && alive && manager) {
        manager->SetTodoFile(id.toStdString(), path.toStdString());
    }
}
