/*
 * Polls Qt for the active popup and modal widget and passes each newly seen one to a stored
 * callback, a new popup before any dialog. The last popup and dialog are remembered, so one that
 * stays up is counted once. The static methods only build callbacks, which act later on the widget
 * they are given.
 */
#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace dvtest {

namespace {

constexpr int kRepeatAfterPolls = 20; // 200 ms

} // namespace

ModalAnswerer::ModalAnswerer()
    : ModalAnswerer(acceptDialog(), closeMenu())
{
}

ModalAnswerer::ModalAnswerer(Answer dialogAnswer, Answer menuAnswer)
    : dialogAnswer_(std::move(dialogAnswer))
    , menuAnswer_(std::move(menuAnswer))
    , timer_(std::make_unique<QTimer>())
{
    // The lambda holds a bare `this`, which works because the timer is a member: the connection
    // ends with the answerer.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
    timer_->start(10);
}

// Defined here because deleting the timer needs the complete QTimer, which the header only
// forward-declares.
ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll()
{
    // lastMenu_ is a QPointer and turns null when its widget is destroyed, so a later popup at the
    // same address still counts as new.
    if (QWidget *popup = QApplication::activePopupWidget(); popup && popup != lastMenu_) {
        lastMenu_ = popup;
        ++menus_;
        if (menuAnswer_) {
            menuAnswer_(popup);
        }
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        return;
    }
    if (modal == lastDialog_) {
        // A dialog that is still up refused the answer (a file dialog whose
        // folder was still loading): answer it again after a while.
        if (++repeatPolls_ >= kRepeatAfterPolls && dialogAnswer_) {
            // Counting restarts, so a dialog that stays up is answered every 20 polls of 10 ms,
            // without being recorded again.
            repeatPolls_ = 0;
            dialogAnswer_(modal);
        }
        return;
    }
    lastDialog_ = modal;
    repeatPolls_ = 0;
    titles_ << modal->windowTitle();
    const auto *box = qobject_cast<QMessageBox *>(modal);
    // One text is added per title, if only an empty one, so the same index in both lists means the
    // same dialog.
    texts_ << (box ? box->text() : QString());
    if (dialogAnswer_) {
        dialogAnswer_(modal);
    }
}

ModalAnswerer::Answer ModalAnswerer::acceptDialog()
{
    return [](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            QAbstractButton *button = box->button(QMessageBox::Ok);
            if (!button) {
                button = box->defaultButton();
            }
            if (!button && !box->buttons().isEmpty()) {
                button = box->buttons().front();
            }
            if (button) {
                button->click();
                return;
            }
        }
        if (auto *dialog = qobject_cast<QDialog *>(widget)) {
            dialog->accept();
        }
    };
}

ModalAnswerer::Answer ModalAnswerer::rejectDialog()
{
    return [](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            QAbstractButton *button = box->button(QMessageBox::Cancel);
            if (!button) {
                button = box->escapeButton();
            }
            if (button) {
                button->click();
                return;
            }
        }
        if (auto *dialog = qobject_cast<QDialog *>(widget)) {
            dialog->reject();
        }
    };
}

ModalAnswerer::Answer ModalAnswerer::clickButton(const QString &text)
{
    return [text](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            for (QAbstractButton *button : box->buttons()) {
                // text() returns a copy, so the button keeps its "&" and "&Yes" matches "Yes".
                if (button->text().remove(QLatin1Char('&')) == text) {
                    button->click();
                    return;
                }
            }
        }
        // A message box without a matching button gets here too, being a QDialog, and is rejected.
        if (auto *dialog = qobject_cast<QDialog *>(widget)) {
            dialog->reject();
        }
    };
}

ModalAnswerer::Answer ModalAnswerer::closeMenu()
{
    return [](QWidget *widget) { widget->close(); };
}

ModalAnswerer::Answer ModalAnswerer::chooseMenuAction(const QString &text)
{
    return [text](QWidget *widget) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (!menu) {
            widget->close();
            return;
        }
        for (QAction *action : menu->actions()) {
            if (action->isEnabled() && QString(action->text()).remove(QLatin1Char('&')) == text) {
                // Return on the active action takes the menu's own key path: a menu run with
                // exec() closes and returns that action, which triggering the action alone would
                // not do.
                menu->setActiveAction(action);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &press);
                return;
            }
        }
        // With no match the menu is closed, so that code waiting in exec() goes on.
        menu->close();
    };
}

} // namespace dvtest
