/*
 * An event filter on the application object answers the show, z-order and activation events of
 * top-level windows by raising other windows around them. Ownership is read from the parent
 * widget: the windows that belong to the one concerned are raised after it, level by level, and
 * then a blocking modal dialog is put back on top unless the window belongs to that dialog. Since
 * raising a window sends a z-order event of its own, a busy flag keeps the filter from answering
 * itself.
 */
#include "platform/gui/DialogStacking.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

// Windows that stack by their own rules: pop-ups close on the next click,
// and the desktop stays at the bottom.
bool stacksByOwnRules(const QWidget *window)
{
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
    case Qt::ForeignWindow:
        return true;
    default:
        return window->testAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    }
}

// The window a top-level window belongs to: its parent widget's window.
QWidget *ownerOf(const QWidget *window)
{
    QWidget *parent = window->parentWidget();
    return parent ? parent->window() : nullptr;
}

// Climbs the chain of owners, so an indirect owner counts too, but a window is not its own owner.
// The depth limit bounds the walk.
bool ownedBy(const QWidget *window, const QWidget *owner)
{
    int depth = 0;
    for (const QWidget *w = ownerOf(window); w && depth < 64; w = ownerOf(w), ++depth) {
        if (w == owner) {
            return true;
        }
    }
    return false;
}

// Raises the shown windows that belong directly to `owner`, each followed by
// its own.
void raiseOwned(QWidget *owner, int depth)
{
    if (depth > 16) {
        return;
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != owner && window->isVisible() && !stacksByOwnRules(window) && ownerOf(window) == owner) {
            window->raise();
            raiseOwned(window, depth + 1);
        }
    }
}

void adoptParentWindow(QWidget *window)
{
    QWidget *owner = ownerOf(window);
    QWindow *handle = window->windowHandle();
    QWindow *ownerHandle = owner ? owner->windowHandle() : nullptr;
    // Either handle is null until its native window exists; nothing is set then.
    if (handle && ownerHandle && handle->transientParent() != ownerHandle) {
        handle->setTransientParent(ownerHandle);
    }
}

class DialogStackingFilter : public QObject {
public:
    explicit DialogStackingFilter(QObject *parent) : QObject(parent) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::ZOrderChange && type != QEvent::WindowActivate) || busy_ ||
            !watched->isWidgetType()) {
            return false;
        }
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) {
            return false;
        }
        // raise() sends ZOrderChange synchronously, back into this filter; without the flag each
        // raise would start another restack.
        busy_ = true;
        restack(window, type == QEvent::Show);
        busy_ = false;
        return false;
    }

private:
    void restack(QWidget *window, bool shown)
    {
        const bool ownRules = stacksByOwnRules(window);
        if (shown && !ownRules && (ownerOf(window) || window->isModal())) {
            adoptParentWindow(window);
            window->raise();
            // Mapped after this event: once more when it is on screen.
            QPointer<QWidget> later(window);
            // Runs from the event loop. The QPointer covers a window deleted in between, and with
            // `this` as context the call is dropped if the filter is gone.
            QMetaObject::invokeMethod(
                this,
                [this, later] {
                    if (later && later->isVisible()) {
                        busy_ = true;
                        later->raise();
                        raiseOwned(later, 0);
                        busy_ = false;
                    }
                },
                Qt::QueuedConnection);
        }
        if (!ownRules) {
            raiseOwned(window, 0);
        }
        QWidget *modal = QApplication::activeModalWidget();
        // With modal A open, activating an unrelated window puts A back above it; activating a
        // message box whose parent is in A leaves the box on top.
        if (modal && modal != window && modal->isVisible() && !ownedBy(window, modal)) {
            modal->raise();
            raiseOwned(modal, 0);
        }
    }

    bool busy_ = false;
};

QPointer<DialogStackingFilter> &installedDialogStacking()
{
    static QPointer<DialogStackingFilter> filter;
    return filter;
}

} // namespace

void installDialogStacking()
{
    if (installedDialogStacking() || !qApp) {
        return;
    }
    installedDialogStacking() = new DialogStackingFilter(qApp);
    qApp->installEventFilter(installedDialogStacking());
}

void uninstallDialogStacking()
{
    if (installedDialogStacking()) {
        qApp->removeEventFilter(installedDialogStacking());
        // Deleting the filter clears the QPointer, so a later installDialogStacking() works again.
        delete installedDialogStacking().data();
    }
}

} // namespace platform
