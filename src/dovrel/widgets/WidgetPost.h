#pragma once
// Hands a worker thread's result to the GUI thread. The worker never touches
// its owner: the call goes to the application object, and the owner's alive
// flag and pointer are checked there, on the GUI thread.
#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <memory>
#include <utility>

template <class Owner, class Fn>
void postWidgetResult(const std::shared_ptr<std::atomic<bool>> &alive, const QPointer<Owner> &owner, Fn fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !alive->load()) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [alive, owner, fn = std::move(fn)]() mutable {
            if (alive->load() && owner) {
                fn(owner.data());
            }
        },
        Qt::QueuedConnection);
}
