#include "dovrel/notes/DesktopLayerDialogs.h"

#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/core/shell/ShellIntegration.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QVariant>

#include <algorithm>

bool isOnDesktopLayer(const QWidget *widget)
{
    const QWidget *top = widget ? widget->window() : nullptr;
    return top && top->property("dvDesktopLayer").toBool();
}

void showWarningBox(QWidget *, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, productDisplayName(), text, QMessageBox::Ok);
    box.exec();
}

int execDialogFromDesktopLayer(QDialog *dialog, QWidget *anchor)
{
    if (!dialog) {
        return 0;
    }
    if (isOnDesktopLayer(anchor)) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            files->setOption(QFileDialog::DontUseNativeDialog, true);
        }
        dialog->resize(std::max(dialog->width(), 820), std::max(dialog->height(), 560));
        // Placing shows the dialog; it must be modal from that first show on,
        // since a window that is visible already does not become modal later.
        dialog->setWindowModality(Qt::ApplicationModal);
        showPopupNearWidget(dialog, anchor, false);
    }
    return dialog->exec();
}
