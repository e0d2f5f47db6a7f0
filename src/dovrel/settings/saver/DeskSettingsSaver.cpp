// The screen-saver page: the Windows-style screen-saver switches, the folder
// of web pages the saver shows with its preview, and the lock-screen switch.
// The online presets and the program update are in DeskSettingsSaverStore.cpp.
#include "dovrel/settings/DeskSettingsDlg.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/settings/saver/SaverProgramConfig.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/SettingsStyle.h"
#include "dovrel/settings/saver/SystemSaverSettings.h"
#include "dovrel/settings/saver/LockScreenSwitch.h"
#include "dovrel/settings/saver/SaverProgramAccess.h"
#include "platform/process/Process.h"
#include "platform/gui/NestedLoop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString productName()
{
    return QCoreApplication::translate("GlobalStrings", "Dovrel");
}

} // namespace

// Builds the page section by section in display order and registers it in the navigation. The
// program path is looked up once here; the handlers for the system switches and the preview
// capture it by value and keep using it.
void DeskSettingsDlg::buildSaverPage()
{
    const QString program = saverProgramAccess().locateProgram();
    // A first run names our program as the screen saver when none is named.
    if (!program.isEmpty() && dovrel::SystemSaverSettings::read().saverPath.isEmpty()) {
        // This runs before the sections are built, because buildSaverSystemSection reads the
        // system settings again and so can show these values: on, 10 minutes, logon on resume.
        dovrel::SystemSaverSettings wanted;
        wanted.active = true;
        wanted.timeoutSeconds = 600;
        wanted.secure = true;
        wanted.saverPath = program;
        wanted.apply();
    }
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(qRound(12 * scale_));
    buildSaverSystemSection(layout, program);
    buildSaverLookSection(layout, program);
    buildSaverStoreSection(layout);
    saverPage = page;
    // Lets eventFilter see the page's first Show, which starts the online loading. The filter
    // compares against saverPage, so that field is set first.
    page->installEventFilter(this);
    layout->addStretch();
    saverRow_ = addNavPage(page, tr("屏保"), kNavIconSaver);
}

// Two stores feed this group: the system's settings give the on switch, the wait and the logon
// box, while the saver program's own config gives the display switch. The signals are connected
// last, so filling in the widgets writes nothing back.
void DeskSettingsDlg::buildSaverSystemSection(QVBoxLayout *page, const QString &program)
{
    const dovrel::SystemSaverSettings system = dovrel::SystemSaverSettings::read();
    const dovrel::SaverProgramConfig config = dovrel::SaverProgramConfig::read();
    QFormLayout *form = addSection(page, QT_TR_NOOP("屏保"), &saverGroup);
    QWidget *group = form->parentWidget();

    saverEnableBox = newCheckBox(QT_TR_NOOP("启用屏保"), group);
    saverEnableBox->setChecked(system.active);
    form->addRow(saverEnableBox);

    saverWaitSpin = new QSpinBox(group);
    saverWaitSpin->setRange(1, 999);
    saverWaitSpin->setSuffix(tr(" 分钟"));
    saverWaitSpin->setMaximumWidth(qRound(200 * scale_));
    saverWaitSpin->setStyleSheet(spinBoxStepSheet(scale_));
    // Whole minutes, held within the spin box's range: 90 seconds show as 1, 30 seconds divide to
    // 0 and show as 1, and 60000 seconds give 1000 and show as 999.
    saverWaitSpin->setValue(std::max(1, std::min(999, system.timeoutSeconds / 60)));
    addLabelledRow(form, QT_TR_NOOP("等待时间:"), saverWaitSpin);
    saverWaitLabel = qobject_cast<QLabel *>(form->labelForField(saverWaitSpin));

    saverLogonBox = newCheckBox(QT_TR_NOOP("恢复时显示登录界面"), group);
    saverLogonBox->setChecked(system.secure);
    form->addRow(saverLogonBox);

    saverKeepDisplayBox = newCheckBox(QT_TR_NOOP("保持显示器常亮"), group);
    const char *keepTip = QT_TR_NOOP("屏保运行期间阻止显示器息屏和系统睡眠，适合展示、挂机场景。");
    saverKeepDisplayBox->setToolTip(tr(keepTip));
    keepText(saverKeepDisplayBox, keepTip, 2);
    saverKeepDisplayBox->setChecked(config.keepDisplayOn);
    form->addRow(saverKeepDisplayBox);

    noLockScreenBox = newCheckBox(QT_TR_NOOP("跳过锁屏界面，直接显示密码框"), group);
    const char *lockTip = QT_TR_NOOP("锁定后不再先显示锁屏壁纸页，省去一次点击。");
    noLockScreenBox->setToolTip(tr(lockTip));
    keepText(noLockScreenBox, lockTip, 2);
    noLockScreenBox->setChecked(readNoLockScreen());
    // The mark fits what onNoLockScreenToggled needs: an elevated process or the service.
    form->addRow(withAdminMark(noLockScreenBox));

    // The three system widgets share one method, which reads them all afresh and writes the
    // settings as a whole.
    connect(saverEnableBox, &QCheckBox::toggled, this, [this, program] { applySystemSaverSettings(program); });
    connect(saverWaitSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this, program] { applySystemSaverSettings(program); });
    connect(saverLogonBox, &QCheckBox::toggled, this, [this, program] { applySystemSaverSettings(program); });
    connect(saverKeepDisplayBox, &QCheckBox::toggled, this, [](bool on) {
        // Read, change one field, write back: the web folder and preset that other handlers stored
        // are kept.
        dovrel::SaverProgramConfig c = dovrel::SaverProgramConfig::read();
        c.keepDisplayOn = on;
        c.write();
    });
    connect(noLockScreenBox, &QCheckBox::toggled, this, &DeskSettingsDlg::onNoLockScreenToggled);
}

void DeskSettingsDlg::buildSaverLookSection(QVBoxLayout *page, const QString &program)
{
    const dovrel::SaverProgramConfig config = dovrel::SaverProgramConfig::read();
    QFormLayout *form = addSection(page, QT_TR_NOOP("外观"), &saverLookGroup);
    QWidget *group = form->parentWidget();

    auto *row = new QWidget(group);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(qRound(8 * scale_));
    webFolderEdit = new QLineEdit(config.webRoot, row);
    webFolderEdit->setPlaceholderText(tr("留空 = 内置极光时钟页面"));
    webFolderEdit->setClearButtonEnabled(true);
    rowLayout->addWidget(webFolderEdit, 1);
    const char *browseText = QT_TR_NOOP("浏览…");
    browseWebButton = new QPushButton(tr(browseText), row);
    keepText(browseWebButton, browseText);
    rowLayout->addWidget(browseWebButton);
    const char *previewText = QT_TR_NOOP("立即预览");
    previewSaverButton = new QPushButton(tr(previewText), row);
    previewSaverButton->setCursor(Qt::PointingHandCursor);
    keepText(previewSaverButton, previewText);
    rowLayout->addWidget(previewSaverButton);
    addLabelledRow(form, QT_TR_NOOP("网页目录:"), row);
    webFolderLabel = qobject_cast<QLabel *>(form->labelForField(row));

    // editingFinished comes on Enter or when the field loses focus, so a half-typed path is not
    // stored at each key.
    connect(webFolderEdit, &QLineEdit::editingFinished, this, &DeskSettingsDlg::onWebFolderEdited);
    connect(browseWebButton, &QPushButton::clicked, this, &DeskSettingsDlg::browseWebFolder);
    connect(previewSaverButton, &QPushButton::clicked, this, [this, program] { previewSaver(program); });
}

// Watches two objects: the saver page for its first Show, and the navigation list's viewport for
// changes that move the update dot. The filter swallows no event, as QObject::eventFilter returns
// false.
bool DeskSettingsDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The online parts load when the page is first shown.
    if (saverPage && watched == saverPage && event->type() == QEvent::Show && !saverPageLoaded_) {
        // Set before the timers start, so that leaving the page and coming back does not load
        // again.
        saverPageLoaded_ = true;
        // The presets are requested 80 ms after the show and the program check follows at 1500 ms.
        // The check is silent, so a failure or an up-to-date program opens no message box. Both
        // timers have the dialog as context and are dropped if it is destroyed first.
        QTimer::singleShot(80, this, [this] { RefreshSaverPresets(); });
        QTimer::singleShot(1500, this, [this] { checkSaverProgramUpdate(true); });
    }
    // The about row's update dot follows the navigation list's viewport.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && navList_ &&
        watched == navList_->viewport()) {
        // A filter runs before the watched object handles the event, so the dot is placed from the
        // event loop, after the viewport has dealt with it.
        QTimer::singleShot(0, this, [this] { placeUpdateDot(); });
    }
    return QObject::eventFilter(watched, event);
}

// Writes the system's saver settings from the widgets, with minutes turned into seconds (5 becomes
// 300). A missing box counts as off and a missing spin box as 10 minutes.
void DeskSettingsDlg::applySystemSaverSettings(const QString &program)
{
    dovrel::SystemSaverSettings wanted;
    wanted.active = saverEnableBox && saverEnableBox->isChecked();
    wanted.timeoutSeconds = saverWaitSpin ? saverWaitSpin->value() * 60 : 10 * 60;
    wanted.secure = saverLogonBox && saverLogonBox->isChecked();
    // When no program was found, the path already registered is written back, so that toggling a
    // switch does not blank it.
    wanted.saverPath = program.isEmpty() ? dovrel::SystemSaverSettings::read().saverPath : program;
    wanted.apply();
}

void DeskSettingsDlg::onWebFolderEdited()
{
    if (!webFolderEdit) {
        return;
    }
    const QString text = webFolderEdit->text().trimmed();
    dovrel::SaverProgramConfig config = dovrel::SaverProgramConfig::read();
    // Leaving the field without a change also ends up here. Going on would clear presetId although
    // the user changed nothing.
    if (config.webRoot == text) {
        return;
    }
    config.webRoot = text;
    // A folder entered by hand replaces the preset choice, so the preset's id goes with it.
    config.presetId.clear();
    config.write();
}

void DeskSettingsDlg::browseWebFolder()
{
    // The dialog can be destroyed while the folder picker is open, so the members are touched only
    // after this pointer has been checked.
    const QPointer<DeskSettingsDlg> alive(this);
    const QString chosen = pickFolder(dialogParent(), tr("选择网页目录（里面要有 index.html）"),
                                      webFolderEdit ? webFolderEdit->text() : QString());
    if (chosen.isEmpty() || !alive || !webFolderEdit) {
        return;
    }
    webFolderEdit->setText(QDir::toNativeSeparators(chosen));
    // setText does not emit editingFinished, so the new folder has to be saved by a direct call.
    onWebFolderEdited();
}

// Checks that the saver program exists and then that the configured page is on disk; a failed
// check shows a message and starts nothing. An empty webRoot means the built-in page, which has no
// file to check.
void DeskSettingsDlg::previewSaver(const QString &program)
{
    const QString saver = program.isEmpty() ? dovrel::SystemSaverSettings::read().saverPath : program;
    if (saver.isEmpty() || !QFileInfo::exists(saver)) {
        platform::box::warning(nullptr, productName(), tr("没有找到 Dovrel 屏保程序。"));
        return;
    }
    const dovrel::SaverProgramConfig config = dovrel::SaverProgramConfig::read();
    if (!config.webRoot.isEmpty()) {
        // With webRoot D:\clock and an empty startPage, the file looked for is
        // D:\clock\index.html.
        const QString startPage = config.startPage.isEmpty() ? QStringLiteral("index.html") : config.startPage;
        if (!QFileInfo::exists(QDir(config.webRoot).filePath(startPage))) {
            platform::box::warning(dialogParent(), productName(),
                                   tr("当前屏保的网页文件缺失：\n%1\n\n请重新选择并下载该屏保后再预览。")
                                       .arg(QDir::toNativeSeparators(config.webRoot)));
            return;
        }
    }
    // "/s" is the argument with which Windows runs a screen saver in full. The process is
    // detached, so the dialog does not wait for its end, and a failed start goes to the log only.
    const platform::Error started =
        platform::startDetached(saver.toStdString(), {"/s"}, platform::currentEnvironment());
    if (started != platform::kOk) {
        diagLog(DiagCategory::Config,
                QStringLiteral("[config] screen saver preview did not start: %1 (err=%2)").arg(saver).arg(started));
    }
}

void DeskSettingsDlg::onNoLockScreenToggled(bool on)
{
    QString error;
    // The service's question waits in a loop of its own in which this page may go.
    const QPointer<DeskSettingsDlg> alive(this);
    // An elevated process writes the setting without asking for the service; otherwise
    // ensureService must succeed first. The error text is filled by whichever step fails.
    bool done = isProcessElevated() || lockScreenServiceClient().ensureService(*this, &error);
    if (!alive) {
        return;
    }
    if (done) {
        done = setNoLockScreen(on, &error);
    }
    if (!done) {
        // The box already shows the new state when toggled arrives, so a failure has to turn it
        // back.
        revertCheckBox(noLockScreenBox, on);
        showActionFailure(dialogParent(), tr("修改锁屏设置"), error);
    }
}

// Renews the texts set here without keepText: the suffix and the placeholder. buildSaverPage sets
// saverPage after its sections are built, so a non-null page means these widgets exist.
void DeskSettingsDlg::retranslateSaverPage()
{
    if (!saverPage) {
        return;
    }
    saverWaitSpin->setSuffix(tr(" 分钟"));
    webFolderEdit->setPlaceholderText(tr("留空 = 内置极光时钟页面"));
    retranslateSaverStore();
}
