/*
 * Brings the service to the point where it answers, asking the user first. A probe decides whether
 * a question is needed at all; after consent the installation runs and further probes wait for the
 * service.
 */
#include "dovrel/clean/ui/CleanServiceOffer.h"

#include "dovrel/core/service/ServiceClient.h"
#include "dovrel/core/service/ServiceInstaller.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

ServiceOffer offerCleanService(QWidget *parent, const QString &title, const QString &question,
                               const QString &styleSheet, QString *installError)
{
    if (probeService()) {
        return ServiceOffer::Ready;
    }
    platform::LoopWindow<QMessageBox> box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    box->setStyleSheet(styleSheet);
    QPushButton *install =
        box->addButton(QCoreApplication::translate("CleanServiceOffer", "安装并启动"), QMessageBox::AcceptRole);
    box->addButton(QCoreApplication::translate("CleanServiceOffer", "取消"), QMessageBox::RejectRole);
    // Not answered (the box went with its window, the program ends): declined.
    platform::runDialog(box.get());
    // The null test comes first because the box may have been destroyed during its nested loop.
    // Closing it without a choice also counts as declined.
    if (!box || box->clickedButton() != install || platform::programEnding()) {
        return ServiceOffer::Declined;
    }
    QString error;
    if (!installService(&error)) {
        if (installError) {
            *installError = error;
        }
        return ServiceOffer::InstallFailed;
    }
    // The events let through while waiting may end the program: then the
    // wait ends too, and nothing is cleaned.
    for (int i = 0; i < 60 && !platform::programEnding(); ++i) {
        if (probeService()) {
            break;
        }
        QThread::msleep(100);
        // Lets the windows repaint during the wait while clicks and keys stay queued, so the user
        // cannot start a second operation.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (platform::programEnding()) {
        return ServiceOffer::Declined;
    }
    // Asks once more, which also catches an answer that came after the last probe of the loop.
    return probeService() ? ServiceOffer::Ready : ServiceOffer::NotReady;
}
