#pragma once
// How the cleaning windows' detached workers hand results back: a queued call
// on the application object that runs on the GUI thread, in posting order,
// and only while the window or dialog still exists.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

template <typename Target, typename Call>
void postToGui(const QPointer<Target> &target, Call call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, call = std::move(call)]() {
            if (Target *t = target.data()) {
                call(t);
            }
        },
        Qt::QueuedConnection);
}
