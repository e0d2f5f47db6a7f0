/*
 * Watches from a timer for a window that an action under test opens and waits on, and drives it in
 * steps: run the change, wait until settled_ holds, then give the answer. Windows that appear once
 * the first is down are recorded and given the later answer, except menus, which are counted and
 * closed. The polling needs a running event loop, such as the one a modal dialog spins.
 * typeAndReturn() and escape() build ready-made answers.
 */
#include "support/WhileWaiting.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace dvtest {

WhileWaiting::WhileWaiting(Change change, Settled settled, ModalAnswerer::Answer answer, ModalAnswerer::Answer later)
    : change_(std::move(change))
    , settled_(std::move(settled))
    , answer_(std::move(answer))
    , later_(std::move(later))
    , timer_(std::make_unique<QTimer>())
{
    // Windows already up are marked as handled, so they are not mistaken for the one the action
    // opens.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            handled_ << w;
        }
    }
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
    timer_->start(10);
}

WhileWaiting::~WhileWaiting() = default;

QWidget *WhileWaiting::newWaitingWindow() const
{
    const auto fresh = [this](QWidget *w) { return w && w->isVisible() && !handled_.contains(w); };
    // A popup goes first, as a menu can be open on top of a modal dialog; the last loop finds
    // dialogs shown without being modal.
    if (QWidget *popup = QApplication::activePopupWidget(); fresh(popup)) {
        return popup;
    }
    if (QWidget *modal = QApplication::activeModalWidget(); fresh(modal)) {
        return modal;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(w) && fresh(w)) {
            return w;
        }
    }
    return nullptr;
}

void WhileWaiting::poll()
{
    if (answered_) {
        // What the action opens is recorded and answered once the first window is down.
        if (first_ && first_->isVisible()) {
            return;
        }
        QWidget *window = newWaitingWindow();
        if (!window) {
            return;
        }
        handled_ << window;
        if (qobject_cast<QMenu *>(window)) {
            ++laterMenus_;
            window->close();
            return;
        }
        if (const auto *box = qobject_cast<QMessageBox *>(window)) {
            laterTitles_ << box->windowTitle();
            laterTexts_ << box->text();
        } else {
            ++laterDialogs_;
        }
        handOver(later_, window);
        return;
    }
    if (!changed_) {
        QWidget *window = newWaitingWindow();
        if (!window) {
            return;
        }
        handled_ << window;
        first_ = window;
        changed_ = true;
        handOver(change_, window);
        return;
    }
    // The window was destroyed before it settled: windowWent_ records it and answer_ is not run,
    // but later windows are still answered.
    if (!first_) {
        windowWent_ = true;
        answered_ = true;
        return;
    }
    if (!settled_()) {
        return;
    }
    answered_ = true;
    handOver(answer_, first_);
}

void WhileWaiting::handOver(const std::function<void(QWidget *)> &act, QWidget *window)
{
    // From the event loop, not from inside this timer's own call: an answer
    // that opens a window of its own (a choice that runs a dialog) must not
    // hold the timer that answers that window too.
    if (!act) {
        return;
    }
    // The window may be deleted before the queued call runs, so a QPointer tracks it. With the
    // timer as context object, a pending call is dropped when the timer is destroyed.
    const QPointer<QWidget> target(window);
    QMetaObject::invokeMethod(
        timer_.get(), [act, target] {
            if (target) {
                act(target);
            }
        },
        Qt::QueuedConnection);
}

ModalAnswerer::Answer WhileWaiting::typeAndReturn(const QString &text)
{
    return [text](QWidget *window) {
        // The focused widget counts if it lies in this window; otherwise the first QTextEdit is
        // taken, then the first QLineEdit. A focused widget of another kind gets no text but still
        // gets the Return.
        QWidget *editor = QApplication::focusWidget();
        if (!editor || editor->window() != window) {
            editor = window->findChild<QTextEdit *>();
        }
        if (!editor) {
            editor = window->findChild<QLineEdit *>();
        }
        if (auto *lines = qobject_cast<QTextEdit *>(editor)) {
            lines->setPlainText(text);
        } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setText(text);
        }
        QWidget *target = editor ? editor : window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
}

ModalAnswerer::Answer WhileWaiting::escape()
{
    return [](QWidget *window) {
        // Without focus inside this window, the window itself gets the key.
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != window) {
            target = window;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
}

} // namespace dvtest
