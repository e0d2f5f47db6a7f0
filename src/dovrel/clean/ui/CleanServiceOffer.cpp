#include "dovrel/clean/ui/CleanServiceOffer.h"

#include "dovrel/core/service/ServiceClient.h"
#include "dovrel/core/service/ServiceInstaller.h"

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
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    box.setStyleSheet(styleSheet);
    QPushButton *install =
        box.addButton(QCoreApplication::translate("CleanServiceOffer", "安装并启动"), QMessageBox::AcceptRole);
    box.addButton(QCoreApplication::translate("CleanServiceOffer", "取消"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != install) {
        return ServiceOffer::Declined;
    }
    QString error;
    if (!installService(&error)) {
        if (installError) {
            *installError = error;
        }
        return ServiceOffer::InstallFailed;
    }
    for (int i = 0; i < 60; ++i) {
        if (probeService()) {
            break;
        }
        QThread::msleep(100);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return probeService() ? ServiceOffer::Ready : ServiceOffer::NotReady;
}
