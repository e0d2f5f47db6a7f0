#pragma once
// The cleaning windows' workers: each runs on a thread of the program's book,
// which quitting stops (the run's token is cancelled, so it ends at its next
// check) and joins. Results come back as a queued call on the application
// object that runs on the GUI thread, in posting order, and only while the
// window or dialog still exists.
#include "dovrel/clean/CleanEngine.h"
#include "dovrel/core/base/ProgramThreads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <utility>

// False when no thread runs the work (the program is quitting).
template <typename Work>
bool startCleanThread(const std::shared_ptr<dvclean::CancelToken> &token, Work work)
{
    return dvbase::startProgramThread(std::move(work), [token] { token->cancel = true; });
}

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
