#include "platform/gui/WindowTeardown.h"

#include <QApplication>
#include <QWidget>

void quiesceWidgetsForTeardown()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    // Menus and other popups, newest first; a popup that will not close is left
    // after as many tries as there are widgets.
    for (int left = QApplication::allWidgets().size(); left > 0; --left) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup) {
            break;
        }
        popup->close();
    }
    if (QWidget *grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (QWidget *grabber = QWidget::keyboardGrabber()) {
        grabber->releaseKeyboard();
    }
    if (QWidget *focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
}
