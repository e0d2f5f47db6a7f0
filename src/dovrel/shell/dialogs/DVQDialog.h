#pragma once
// The shell's dialog base: a plain dialog, the monitor scale a dialog was
// last laid out for, and the wait for a move to settle before the dialog
// takes the scale of the monitor it now stands on.
#include <QDialog>
#include <QPoint>

#include <functional>

class QTimer;

class DVQDialog : public QDialog {
public:
    using QDialog::QDialog;
};

class DVBaseScale {
public:
    double scale = 1.0;
};

// Calls `onSettled` once the dialog has stood still for 350 ms after its last
// move (nothing while it is hidden). The timer is a child of the dialog.
class MoveSettle {
public:
    void moved(QWidget *dialog, std::function<void()> onSettled);
    QTimer *timer() const { return timer_; }

private:
    QTimer *timer_ = nullptr;
    QPoint lastPos_;
};
