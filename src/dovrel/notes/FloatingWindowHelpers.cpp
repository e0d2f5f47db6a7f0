#include "dovrel/notes/FloatingWindowHelpers.h"

#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/core/shell/ShellIntegration.h"

#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>
#include <QPoint>
#include <QSize>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <memory>

int hitTestResizeEdge(const QPoint &point, const QSize &size, double scale, bool locked, bool collapsed)
{
    const int m = qRound(6 * scale);
    const int right = (size.width() - 1) - m;
    const int bottom = (size.height() - 1) - m;
    const bool nearLeft = point.x() <= m;
    const bool nearRight = point.x() >= right;
    const bool nearTop = point.y() <= m;
    const bool nearBottom = point.y() >= bottom;
    if (locked) {
        return ResizeEdgeNone;
    }
    if (collapsed) {
        return nearLeft ? ResizeEdgeLeft : nearRight ? ResizeEdgeRight : ResizeEdgeNone;
    }
    if (nearTop && nearLeft) {
        return ResizeEdgeTopLeft;
    }
    if (nearTop && nearRight) {
        return ResizeEdgeTopRight;
    }
    if (nearBottom && nearLeft) {
        return ResizeEdgeBottomLeft;
    }
    if (nearBottom && nearRight) {
        return ResizeEdgeBottomRight;
    }
    if (!nearBottom && nearLeft) {
        return ResizeEdgeLeft;
    }
    if (!nearBottom && nearRight) {
        return ResizeEdgeRight;
    }
    if (nearTop) {
        return ResizeEdgeTop;
    }
    return nearBottom ? ResizeEdgeBottom : ResizeEdgeNone;
}

void setEdgeCursor(QWidget *widget, int edge)
{
    if (!widget) {
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (edge) {
    case ResizeEdgeTop:
    case ResizeEdgeBottom:
        shape = Qt::SizeVerCursor;
        break;
    case ResizeEdgeLeft:
    case ResizeEdgeRight:
        shape = Qt::SizeHorCursor;
        break;
    case ResizeEdgeTopLeft:
    case ResizeEdgeBottomRight:
        shape = Qt::SizeFDiagCursor;
        break;
    case ResizeEdgeTopRight:
    case ResizeEdgeBottomLeft:
        shape = Qt::SizeBDiagCursor;
        break;
    default:
        break;
    }
    widget->setCursor(shape);
}

bool isOnDesktopLayer(const QWidget *widget)
{
    if (!widget || !widget->window()) {
        return false;
    }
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

int execDialogFromDesktopLayer(QFileDialog *dialog, QWidget *anchor)
{
    if (!dialog) {
        return 0;
    }
    if (isOnDesktopLayer(anchor)) {
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        const QSize hint = dialog->sizeHint();
        dialog->resize(std::max(hint.width(), 820), std::max(hint.height(), 560));
        // Placing shows the dialog; it must be modal before that, since exec
        // does not make an already visible window modal.
        dialog->setWindowModality(Qt::ApplicationModal);
        showPopupNearWidget(dialog, anchor, false);
    }
    return dialog->exec();
}

QString getSaveFileNameFromDesktopLayer(QWidget *parent, const QString &caption, const QString &startPath,
                                        const QString &filter)
{
    const std::unique_ptr<QFileDialog> dialog(
        new QFileDialog(isOnDesktopLayer(parent) ? nullptr : parent, caption, startPath, filter));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (execDialogFromDesktopLayer(dialog.get(), parent) != QDialog::Accepted) {
        return QString();
    }
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

namespace {

void warningBox(QWidget *parent, const QString &message)
{
    QMessageBox::warning(parent, productDisplayName(), message, QMessageBox::Ok, QMessageBox::NoButton);
}

} // namespace

void showWarningBox(const QString &message)
{
    warningBox(nullptr, message);
}

void showWarningBoxFrom(QWidget *widget, const QString &message)
{
    warningBox(isOnDesktopLayer(widget) ? nullptr : widget, message);
}
