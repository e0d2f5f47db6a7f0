#include "dovrel/notes/DesktopLayerDialogs.h"

#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/core/ui/UserFileFolders.h"
#include "platform/gui/NestedLoop.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QVariant>

#include <algorithm>
#include <memory>

bool isOnDesktopLayer(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property("dvDesktopLayer").toBool()) {
            return true;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return false;
}

void showWarningBox(QWidget *from, const QString &text)
{
    if (deferUserNotice(text)) { // no box while windows are built or the session ends
        return;
    }
    QWidget *parent = from && !isOnDesktopLayer(from) ? from : nullptr;
    platform::box::warning(parent, productDisplayName(), text, QMessageBox::Ok, QMessageBox::NoButton);
}

int execDialogFromDesktopLayer(QDialog *dialog, QWidget *anchor)
{
    if (!dialog) {
        return 0;
    }
    if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        // Never in the program's own folder (the working folder it was started in).
        const QString start = files->directory().absolutePath();
        if (start == QDir::currentPath() || start.isEmpty()) {
            files->setDirectory(userFilesStartFolder());
        }
    }
    if (isOnDesktopLayer(anchor)) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            files->setOption(QFileDialog::DontUseNativeDialog, true);
        }
        // A window of its own with a frame and a title, whatever the window
        // under the anchor is.
        dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowCloseButtonHint);
        const QSize hint = dialog->sizeHint().expandedTo(dialog->size());
        dialog->resize(std::max(hint.width(), 820), std::max(hint.height(), 560));
        // Placing shows the dialog; it must be modal from that first show on,
        // since a window that is visible already does not become modal later.
        dialog->setWindowModality(Qt::ApplicationModal);
        showPopupNearWidget(dialog, anchor, false);
    }
    return platform::runDialog(dialog);
}

QString getSaveFileNameFromDesktopLayer(QWidget *parent, const QString &caption, const QString &startPath,
                                        const QString &filter)
{
    // A parent deleted while the dialog waits takes it along.
    const platform::LoopWindow<QFileDialog> dialog(isOnDesktopLayer(parent) ? nullptr : parent, caption,
                                                   userFilesStartPath(startPath), filter);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (execDialogFromDesktopLayer(dialog.get(), parent) != QDialog::Accepted) {
        return QString();
    }
    const QStringList files = dialog->selectedFiles();
    const QString chosen = files.isEmpty() ? QString() : files.first();
    rememberUserFilesFolder(chosen);
    return chosen;
}
