#include "dovrel/settings/DialogDragFilter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

void send(QWidget *handle, QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, handle->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
}

// A press on the handle whose release went to another window (one that
// opened under the press) leaves the dialog where it is when the pointer
// later only passes over; a drag with the button held moves it.
TEST(DialogDragFilterTest, OnlyAHeldButtonMovesTheDialog)
{
    QWidget dialog;
    dialog.setGeometry(100, 100, 300, 200);
    auto *handle = new QWidget(&dialog);
    handle->setGeometry(0, 0, 300, 30);
    handle->setMouseTracking(true); // a pointer passing over reaches it, as over a hovered title
    handle->installEventFilter(new DialogDragFilter(&dialog));
    const QPoint start = dialog.pos();

    send(handle, QEvent::MouseButtonPress, QPoint(150, 110), Qt::LeftButton, Qt::LeftButton);
    send(handle, QEvent::MouseMove, QPoint(210, 160), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dialog.pos(), start);

    send(handle, QEvent::MouseButtonPress, QPoint(150, 110), Qt::LeftButton, Qt::LeftButton);
    send(handle, QEvent::MouseMove, QPoint(210, 160), Qt::NoButton, Qt::LeftButton);
    send(handle, QEvent::MouseButtonRelease, QPoint(210, 160), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialog.pos(), start + QPoint(60, 50));
}

} // namespace
