/*
 * An application-wide event filter that takes wheel events inside a BoxSettingsDlg window before
 * the control under the pointer gets them, and moves the vertical bar of the nearest enclosing
 * scroll area instead. Events it answers false for go on to their widget as usual.
 */
#include "dovrel/core/ui/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>

WheelGuard::WheelGuard(QObject *parent)
    : QObject(parent)
{
}

WheelGuard *WheelGuard::install()
{
    static WheelGuard *guard = [] {
        auto *g = new WheelGuard(qApp);
        qApp->installEventFilter(g);
        return g;
    }();
    return guard;
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) {
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    QWidget *top = widget->window();
    if (!top || !top->inherits("BoxSettingsDlg")) {
        return false;
    }
    QWidget *target = widget;
    QWidget *parent = widget->parentWidget();
    // The wheel may land on a part inside the control, such as a spin box's line edit, so the
    // parent is tested too.
    if (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent)) {
        target = parent;
    }
    if (!qobject_cast<QComboBox *>(target) && !qobject_cast<QAbstractSpinBox *>(target) &&
        !qobject_cast<QSlider *>(target)) {
        return false;
    }

    QAbstractScrollArea *area = nullptr;
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if ((area = qobject_cast<QAbstractScrollArea *>(w))) {
            break;
        }
    }
    QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
    // Answering true with nothing to scroll still keeps the control's value unchanged.
    if (!bar || bar->maximum() <= bar->minimum()) {
        return true;
    }
    const auto *wheel = static_cast<QWheelEvent *>(event);
    int step = 0;
    if (wheel->angleDelta().y() != 0) {
        // One notch up (120) at 3 lines gives 3 * 1 * 15 = 45, and the bar's value drops by 45.
        step = std::max(1, QApplication::wheelScrollLines()) * (wheel->angleDelta().y() / 120) * 15;
    } else {
        step = wheel->pixelDelta().y();
    }
    if (step != 0) {
        bar->setValue(bar->value() - step);
    }
    return true;
}
