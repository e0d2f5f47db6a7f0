/*
 * Swallows the zoom, history and reload input that the web engine would otherwise act on, and lets
 * other input through. A single application-wide event filter sees events before their receivers
 * do; it classifies the event first, then checks that the receiver lies inside a web view.
 */
#include "saver/view/BrowserKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWidget>

namespace vx {

void BrowserKeyFilter::install()
{
    // The application owns the filter. The static pointer stops a second installation, and a call
    // made before the application exists leaves it null, so a later call still works.
    static BrowserKeyFilter *filter = nullptr;
    if (!filter && QCoreApplication::instance()) {
        filter = new BrowserKeyFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

bool BrowserKeyFilter::isBrowserShortcut(const QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        return static_cast<const QWheelEvent *>(event)->modifiers() & Qt::ControlModifier;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Keypad arrows carry an extra modifier that would defeat the exact Alt comparison below.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Back:
    case Qt::Key_Forward:
    case Qt::Key_Refresh:
    case Qt::Key_ZoomIn:
    case Qt::Key_ZoomOut:
    case Qt::Key_F5:
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        return mods == Qt::AltModifier;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Equal:
    case Qt::Key_0:
    case Qt::Key_R:
        return mods & Qt::ControlModifier;
    default:
        return false;
    }
}

bool BrowserKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isBrowserShortcut(event) || !watched->isWidgetType()) {
        return false;
    }
    // The receiver is often a child widget inside the view, so its parents are searched too.
    for (QWidget *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
        if (qobject_cast<QWebEngineView *>(w)) {
            return true; // swallowed: it never reaches the browser
        }
    }
    return false;
}

} // namespace vx
