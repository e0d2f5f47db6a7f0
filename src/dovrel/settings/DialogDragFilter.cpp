/*
 * Drags the target dialog by remembering, at a left press, how far the pointer is from the
 * dialog's corner and keeping that distance on each move until the button is released.
 */
#include "dovrel/settings/DialogDragFilter.h"

#include <QMouseEvent>
#include <QWidget>

DialogDragFilter::DialogDragFilter(QWidget *dialog)
    : QObject(dialog)
    , target_(dialog)
{
}

bool DialogDragFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && target_) {
            dragging_ = true;
            // With the dialog at (100, 100) and a press at (130, 110) the offset is (30, 10); a
            // move to (150, 140) then puts the dialog at (120, 130).
            offset_ = mouse->globalPos() - target_->pos();
        }
        break;
    }
    case QEvent::MouseMove:
        if (!(static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)) {
            dragging_ = false; // the release went elsewhere
        }
        if (dragging_ && target_) {
            target_->move(static_cast<QMouseEvent *>(event)->globalPos() - offset_);
        }
        break;
    case QEvent::MouseButtonRelease: dragging_ = false; break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
