#include "platform/gui/WidgetStyle.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStyle>
#include <QWidget>

void keepStyleUntilGone(QStyle *style, QObject *owner)
{
    if (!style) {
        return;
    }
    // Not a child of its owner: the owner's children go while it is still in
    // use. The owner's end is told once every child of it is gone; the
    // style-sheet style the owner holds on to a moment longer never calls on
    // the style it wraps as it goes. Until then, or without an owner, the
    // application holds it.
    style->setParent(QCoreApplication::instance());
    if (owner) {
        const QPointer<QStyle> held(style);
        QObject::connect(owner, &QObject::destroyed, [held] { delete held.data(); });
    }
}

void setStyleForLife(QWidget *widget, QStyle *style)
{
    keepStyleUntilGone(style, widget);
    if (widget) {
        widget->setStyle(style);
    }
}
