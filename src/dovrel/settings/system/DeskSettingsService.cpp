// The service row of the system page and the question that installs the
// service when a setting needs it.
#include "dovrel/settings/DeskSettingsDlg.h"

#include "dovrel/core/service/ServiceClient.h"
#include "dovrel/core/service/ServiceInstaller.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "platform/gui/NestedLoop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Together these bound the wait for a freshly installed service: 50 pauses of 100 ms are about 5
// seconds, plus the time the probes take.
constexpr int kServiceStartProbes = 50;
constexpr int kServiceStartPauseMs = 100;

} // namespace

// True means that a probe of the service succeeded. False with `error` untouched means that the
// user declined, the page is gone or the program is ending; the other failures fill `error` if it
// is given. Since the page can be deleted in here, callers must hold a QPointer to it and test
// that before using a member.
bool DeskSettingsDlg::ensureService(QString *error)
{
    if (probeService()) {
        return true;
    }
    // The question and the wait let everything else go on: the settings
    // centre may be opened anew (this page deleted) or the program asked to
    // end. Either ends this here, and the caller checks that it is still there.
    const QPointer<DeskSettingsDlg> alive(this);
    platform::LoopWindow<QMessageBox> box(QMessageBox::Question, QCoreApplication::translate("GlobalStrings", "Dovrel"),
                                          tr("修改这个设置需要 Dovrel 服务（以系统权限运行）。"), QMessageBox::NoButton,
                                          dialogParent());
    box->setInformativeText(tr("服务还没有安装。安装只需要一次管理员授权，装好以后这些系统设置就能直接改，不再弹 UAC。\n\n"
                               "现在安装服务并继续吗？"));
    QPushButton *install = box->addButton(tr("安装服务"), QMessageBox::AcceptRole);
    box->addButton(tr("取消"), QMessageBox::RejectRole);
    platform::runDialog(box.get(), this);
    // The order matters: the page and the box are tested before the box is asked for its button.
    // Closing the box in any way but the install button counts as declining.
    if (!alive || !box || box->clickedButton() != install || platform::programEnding()) {
        return false; // declined: the caller shows nothing
    }
    QString installError;
    if (!installService(&installError)) {
        if (error) {
            *error = tr("安装服务失败：%1").arg(installError);
        }
        refreshServiceRow();
        return false;
    }
    refreshServiceRow();
    for (int attempt = 0; attempt < kServiceStartProbes; ++attempt) {
        if (probeService()) {
            return true;
        }
        // User input is held back so that a click cannot start a second change during the wait.
        // Other events still run and may delete the page, hence the test right after.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!alive || platform::programEnding()) {
            return false;
        }
        QThread::msleep(kServiceStartPauseMs);
    }
    if (error) {
        *error = tr("服务已安装但还没启动，请稍后再试");
    }
    return false;
}

void DeskSettingsDlg::buildServiceRow(QVBoxLayout *page)
{
    serviceGroup = new QGroupBox(tr("Dovrel 服务"));
    keepText(serviceGroup, QT_TR_NOOP("Dovrel 服务"), 1);
    auto *row = new QHBoxLayout(serviceGroup);
    serviceStatusLabel = new QLabel(serviceGroup);
    serviceStatusLabel->setObjectName(QStringLiteral("label_serviceStatus"));
    serviceStatusLabel->setWordWrap(true);
    serviceStatusLabel->setMinimumWidth(0);
    row->addWidget(serviceStatusLabel, 1);
    serviceButton = new QPushButton(serviceGroup);
    serviceButton->setObjectName(QStringLiteral("pushButton_service"));
    serviceButton->setCursor(Qt::PointingHandCursor);
    serviceButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(serviceButton);
    connect(serviceButton, &QPushButton::clicked, this, &DeskSettingsDlg::onServiceButtonClicked);
    page->addWidget(serviceGroup);
    // Comes last because the texts are set on both the label and the button, which must exist by
    // then.
    refreshServiceRow();
}

void DeskSettingsDlg::refreshServiceRow()
{
    // Lets the method be called before buildServiceRow has made the widgets.
    if (!serviceStatusLabel || !serviceButton) {
        return;
    }
    // The running service is tested first, so an elevated program with a service is still offered
    // its removal. Elevation changes only the explanation when no service answers; the button
    // installs in both of those cases.
    if (probeService()) {
        serviceStatusLabel->setText(tr("运行中。上面那些需要管理员权限的系统设置会交给它完成，不再弹 UAC。"));
        serviceButton->setText(tr("卸载服务"));
    } else if (isProcessElevated()) {
        serviceStatusLabel->setText(tr("当前已以管理员身份运行，可以直接改上面的系统设置；安装服务后普通权限下也能改。"));
        serviceButton->setText(tr("安装服务"));
    } else {
        serviceStatusLabel->setText(tr("未安装。上面那些系统设置要写 HKLM/组策略，安装服务后无需管理员权限即可修改。"));
        serviceButton->setText(tr("安装服务"));
    }
    serviceButton->adjustSize();
}

void DeskSettingsDlg::onServiceButtonClicked()
{
    const QPointer<DeskSettingsDlg> alive(this);
    QString error;
    // The service is probed anew instead of trusting the button's text, since it may have been
    // started or removed since the last refresh.
    if (probeService()) {
        if (!uninstallService(&error)) {
            platform::box::warning(dialogParent(), QCoreApplication::translate("GlobalStrings", "Dovrel"),
                                   tr("卸载服务失败：\n%1").arg(error));
        }
    } else if (!installService(&error)) {
        platform::box::warning(dialogParent(), QCoreApplication::translate("GlobalStrings", "Dovrel"),
                               tr("安装服务失败：\n%1").arg(error));
    }
    // The page may have been deleted while a warning was open, so no member is touched before this
    // test.
    if (!alive) {
        return;
    }
    refreshServiceRow();
    if (shellMenuBox) {
        // The box is read back from the actual registration. The blocker keeps this from emitting
        // signals as if the user had changed it.
        const QSignalBlocker blocker(shellMenuBox);
        shellMenuBox->setChecked(isDesktopMenuRegistered());
    }
}
