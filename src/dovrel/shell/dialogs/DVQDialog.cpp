#include "dovrel/shell/dialogs/DVQDialog.h"

#include <QTimer>

void MoveSettle::moved(QWidget *dialog, std::function<void()> onSettled)
{
    lastPos_ = dialog->pos();
    if (!timer_) {
        timer_ = new QTimer(dialog);
        timer_->setSingleShot(true);
        timer_->setInterval(350);
        QObject::connect(timer_, &QTimer::timeout, dialog, [this, dialog, onSettled = std::move(onSettled)] {
            if (!dialog->isVisible()) {
                return;
            }
            if (dialog->pos() != lastPos_) {
                lastPos_ = dialog->pos();
                timer_->start();
                return;
            }
            onSettled();
        });
    }
    timer_->start();
}
