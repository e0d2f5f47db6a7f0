#pragma once
// The cleaning side's offer to install the privileged service when an
// operation needs it and it does not run: a question, the installation, and
// a wait of up to 60 probes (300 ms each, 100 ms apart) for the pipe to
// answer. Runs on the GUI thread; the caller shows its own failure texts.
#include <QString>

class QWidget;

enum class ServiceOffer {
    Ready,         // the service answers (it ran already or was installed)
    Declined,      // the user did not choose to install it
    InstallFailed, // the installation failed; the error text is set
    NotReady,      // installed, but it did not answer in time
};

// `question` is the text of the "需要系统清理服务" box, `styleSheet` its look.
ServiceOffer offerCleanService(QWidget *parent, const QString &title, const QString &question,
                               const QString &styleSheet, QString *installError);

