/*
 * Decides what Return and Escape do in a window and how Tab walks a button box. The key handling
 * sits in event filters on the window itself, so a key pressed in a control gets there only once
 * that control has let it pass. Marks are kept as dynamic properties on the widgets and as one
 * filter's object name, and both the filters and later calls look them up there. Each filter is a
 * child of its window and goes with it.
 */
#include "platform/gui/DialogKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

const char kTitleBandProperty[] = "dvTitleBandButton";
const char kOwnReturnProperty[] = "dvOwnReturn";
const char kKeeperName[] = "dvReturnKeeper";

// No push button of the dialog is, or becomes, its default button.
void dropDefaultButtons(QDialog *dialog)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        // findChildren also reaches into child dialogs; their buttons belong to another window and
        // keep their defaults.
        if (button->window() == dialog) {
            // Clearing the default alone would not last: an auto-default button becomes the
            // default again on getting the focus.
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }
}

bool isReturn(const QKeyEvent *key)
{
    // Enter on the number pad carries KeypadModifier, so it is masked out; Shift+Return or
    // Ctrl+Return still does not count.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

// Watches the Return keys that reach a dialog. With `keepAll` it takes every
// one and the dialog has no default button; else only those of a field that
// keeps its Return.
class ReturnKeeper : public QObject {
public:
    ReturnKeeper(QDialog *dialog, bool keepAll)
        : QObject(dialog), dialog_(dialog), keepAll_(keepAll)
    {
        if (keepAll) {
            setObjectName(QLatin1String(kKeeperName));
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != dialog_) {
            return false;
        }
        // Catches buttons added after keepOpenOnReturn ran; false lets the dialog handle its
        // showing as usual.
        if (event->type() == QEvent::Show && keepAll_) {
            dropDefaultButtons(dialog_);
            return false;
        }
        if (event->type() != QEvent::KeyPress || !isReturn(static_cast<QKeyEvent *>(event))) {
            return false;
        }
        // The key reached the dialog: the focused control did not take it.
        QWidget *focus = QApplication::focusWidget();
        const bool ownReturn = focus && focus->property(kOwnReturnProperty).toBool();
        if (!keepAll_ && !ownReturn) {
            return false;
        }
        event->accept();
        // Without auto-default a focused push button ignores Return, so it is clicked here. On a
        // check box, say, the key is taken with no effect.
        if (!ownReturn && focus && focus->window() == dialog_ && focus->isEnabled() &&
            (qobject_cast<QPushButton *>(focus) || qobject_cast<QToolButton *>(focus))) {
            // The click may run code that deletes the dialog and this filter, so no member may be
            // used after it.
            static_cast<QAbstractButton *>(focus)->click();
        }
        return true;
    }

private:
    QDialog *dialog_;
    bool keepAll_;
};

// Closes a window on an Escape that reached the window itself.
class EscapeCloser : public QObject {
public:
    EscapeCloser(QWidget *window, std::function<void()> close) : QObject(window), window_(window), close_(std::move(close))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        event->accept();
        if (close_) {
            close_();
        } else {
            window_->close();
        }
        return true;
    }

private:
    QWidget *window_;
    std::function<void()> close_;
};

} // namespace

void closeOnEscape(QWidget *window, std::function<void()> close)
{
    // Qt runs the filter installed last first, so after a second call for one window the newer
    // `close` gets the key.
    if (window) {
        window->installEventFilter(new EscapeCloser(window, std::move(close)));
    }
}

void markTitleBandButton(QAbstractButton *button)
{
    if (!button) {
        return;
    }
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(kTitleBandProperty, true);
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        push->setAutoDefault(false);
        push->setDefault(false);
    }
}

bool isTitleBandButton(const QWidget *widget)
{
    return widget && widget->property(kTitleBandProperty).toBool();
}

void keepOpenOnReturn(QDialog *dialog)
{
    if (!dialog) {
        return;
    }
    // Runs before the check, so a repeated call still clears newer buttons without adding a second
    // filter.
    dropDefaultButtons(dialog);
    if (keepsOpenOnReturn(dialog)) {
        return;
    }
    dialog->installEventFilter(new ReturnKeeper(dialog, true));
}

void keepReturnInField(QWidget *field)
{
    if (!field) {
        return;
    }
    field->setProperty(kOwnReturnProperty, true);
    // The window is looked up now: a field not yet placed in its dialog gets the mark but no
    // filter.
    auto *dialog = qobject_cast<QDialog *>(field->window());
    if (dialog && !keepsOpenOnReturn(dialog) && !dialog->property("dvFieldReturnKeeper").toBool()) {
        dialog->setProperty("dvFieldReturnKeeper", true);
        dialog->installEventFilter(new ReturnKeeper(dialog, false));
    }
}

void tabButtonsAsShown(QDialogButtonBox *box)
{
    if (!box || !box->layout()) {
        return;
    }
    QList<QWidget *> shown;
    QLayout *layout = box->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *w = layout->itemAt(i)->widget();
        if (qobject_cast<QAbstractButton *>(w)) {
            shown << w;
        }
    }
    // A right-to-left box mirrors its items: A, B, C appear as C, B, A, and reversing the list
    // makes Tab follow the screen from left to right.
    if (box->orientation() == Qt::Horizontal && box->layoutDirection() == Qt::RightToLeft) {
        std::reverse(shown.begin(), shown.end());
    }
    for (int i = 1; i < shown.size(); ++i) {
        QWidget::setTabOrder(shown[i - 1], shown[i]);
    }
}

// Direct children only, so the keeper of a nested dialog does not count for this one.
bool keepsOpenOnReturn(const QDialog *dialog)
{
    return dialog && dialog->findChild<QObject *>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly);
}

} // namespace platform
