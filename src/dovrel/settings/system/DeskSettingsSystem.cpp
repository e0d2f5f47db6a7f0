// The system page: six switches that change the operating system itself,
// applied directly when the program runs elevated and through the service
// otherwise, and the service row below them (DeskSettingsService.cpp).
#include "dovrel/settings/DeskSettingsDlg.h"

#include "Universal/HResult.h"
#include "dovrel/core/service/ServiceClient.h"
#include "dovrel/settings/system/AdminMarkRow.h"
#include "dovrel/settings/system/OsConfig.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "platform/registry/Registry.h"
#include "platform/gui/NestedLoop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

using platform::Hive;
using platform::Registry;
using dovrel::kAmdEntryData;
using dovrel::kBlockedKey;
using dovrel::kDefaultRdpPort;
using dovrel::kRdpKey;
using dovrel::kRdpTcpRule;
using dovrel::kRdpUdpRule;

namespace {

// The first three keys are used under HKEY_LOCAL_MACHINE, where writing takes elevation or the
// service. kClassicMenuKey is used under HKEY_CURRENT_USER, so its switch needs neither and
// carries no badge.
const char *const kGuestKey = "SOFTWARE\\Policies\\Microsoft\\Windows\\LanmanWorkstation";
const char *const kLuaKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const char *const kLsaKey = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
const char *const kClassicMenuKey = "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";

// Kept as source text: it is translated where it is shown, and keepText is given the untranslated
// form.
const char *const kAdminTip = QT_TRANSLATE_NOOP("DeskSettingsDlg", "设置需要管理员权限");

// A missing value and a failed read both give false, and `value` must not be used then. Each
// caller decides what a missing value means for its switch.
bool readMachineDword(const char *key, const char *name, std::uint32_t &value)
{
    return Registry::getDword(Hive::LocalMachine, key, name, value) == platform::kOk;
}

// The reply's outcome; a failure's text goes to `error`.
bool replyOutcome(const ServiceReply &reply, QString &error)
{
    if (!reply.ok) {
        error = reply.toText();
    }
    return reply.ok;
}

// Builds an inbound allow rule for one protocol, so opening a port takes two calls, one for TCP
// and one for UDP.
ServiceReply addRdpRule(const char *name, const QString &port, const char *protocol)
{
    return serviceFirewallAddRule(QString::fromLatin1(name), QString(), port, protocol, "in", "allow");
}

// The remote-desktop port the system uses: PortNumber when it is a port,
// else the default.
std::uint16_t currentRdpPort()
{
    std::uint32_t port = 0;
    // The range is tested before the cast, which would otherwise cut 70000 down to 4464. A stored
    // 0 also falls back to the default.
    if (readMachineDword(kRdpKey, "PortNumber", port) && port >= 1 && port <= 65535) {
        return std::uint16_t(port);
    }
    return kDefaultRdpPort;
}

} // namespace

QLabel *DeskSettingsDlg::makeAdminMark() const
{
    // Created without a parent; AdminMarkRow adopts the badge in its constructor and thereby owns
    // it.
    auto *badge = new QLabel;
    badge->setObjectName(QStringLiteral("adminMark"));
    // At a scale of 1.5 the side is 19.5, rounded to 20, and the corner radius is 6.
    const int side = int(std::round(13 * scale_));
    badge->setFixedSize(side, side);
    badge->setToolTip(QCoreApplication::translate("DeskSettingsDlg", kAdminTip));
    badge->setStyleSheet(QStringLiteral("QLabel#adminMark { background:#F59E0B; border-radius:%1px; }")
                             .arg(int(std::round(4 * scale_))));
    return badge;
}

// Callers must put the returned row into their layout, not the control, because the row's own
// layout takes the control over.
QWidget *DeskSettingsDlg::withAdminMark(QWidget *control)
{
    QLabel *badge = makeAdminMark();
    auto *row = new AdminMarkRow(control, badge, scale_, control->parentWidget());
    row->setToolTip(tr(kAdminTip));
    keepText(row, kAdminTip, 2);
    keepText(badge, kAdminTip, 2);
    // A control that already explains itself keeps its own tooltip; the row and the badge still
    // show the hint about administrator rights.
    if (control->toolTip().isEmpty()) {
        control->setToolTip(tr(kAdminTip));
        keepText(control, kAdminTip, 2);
    }
    return row;
}

QCheckBox *DeskSettingsDlg::newSystemSwitch(const char *objectName, const char *text, QWidget *parent)
{
    QCheckBox *box = newCheckBox(text, parent);
    box->setObjectName(QLatin1String(objectName));
    return box;
}

// Creates and connects the widgets only; the switches get their states from loadTweakStates, which
// relies on all of them having been made together here.
void DeskSettingsDlg::buildSystemPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(int(std::round(12 * scale_)));
    systemGroup = new QGroupBox(tr("系统"), page);
    keepText(systemGroup, QT_TR_NOOP("系统"), 1);
    auto *form = new QFormLayout(systemGroup);
    form->setVerticalSpacing(int(std::round(12 * scale_)));

    guestAuthBox = newSystemSwitch("checkBox_AllowInsecureGuestAuth",
                                   QT_TR_NOOP("允许不安全的来宾身份验证(无法访问局域网时可尝试启用)"), systemGroup);
    form->addRow(withAdminMark(guestAuthBox));
    enableLuaBox = newSystemSwitch("checkBox_EnableLUA",
                                   QT_TR_NOOP("以管理员批准模式运行所有管理员(启用后不可自由拖放 重启后生效)"), systemGroup);
    form->addRow(withAdminMark(enableLuaBox));
    classicMenuBox = newSystemSwitch("checkBox_ClassicContexMenu",
                                     QT_TR_NOOP("启用经典右键菜单(需要重启文件管理器)"), systemGroup);
    // Added without a badge because this switch changes only the current user's registry.
    form->addRow(classicMenuBox);

    rdpPortBox = newSystemSwitch("checkBox_RemoteDesktopConnectionPort", QT_TR_NOOP("调整远程桌面连接端口(默认：3389)"),
                                 systemGroup);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(withAdminMark(rdpPortBox));
    portRow->addSpacing(int(std::round(10 * scale_)));
    rdpPortEdit = new QLineEdit(systemGroup);
    rdpPortEdit->setObjectName(QStringLiteral("lineEdit_rdpPort"));
    rdpPortEdit->setFixedWidth(int(std::round(75 * scale_)));
    portRow->addWidget(rdpPortEdit);
    portRow->addStretch();
    form->addRow(portRow);

    amdMenuBox = newSystemSwitch("checkBox_DesktopContextMenuForAMD",
                                 QT_TR_NOOP("启用 AMD Software : Adrenalin Edition 桌面右键菜单项"), systemGroup);
    form->addRow(withAdminMark(amdMenuBox));
    blankPasswordBox = newSystemSwitch("checkBox_LimitBlankPasswordUse",
                                       QT_TR_NOOP("允许空白密码账户通过网络远程登录(存在安全风险)"), systemGroup);
    form->addRow(withAdminMark(blankPasswordBox));
    layout->addWidget(systemGroup);

    buildServiceRow(layout);
    layout->addStretch();

    // The switches are connected to clicked, which setChecked does not emit. Loading the states or
    // ticking a box from code therefore never changes the system.
    connect(guestAuthBox, &QCheckBox::clicked, this, &DeskSettingsDlg::on_checkBox_AllowInsecureGuestAuth_clicked);
    connect(enableLuaBox, &QCheckBox::clicked, this, &DeskSettingsDlg::on_checkBox_EnableLUA_clicked);
    connect(classicMenuBox, &QCheckBox::clicked, this, &DeskSettingsDlg::on_checkBox_ClassicContexMenu_clicked);
    connect(rdpPortBox, &QCheckBox::clicked, this, &DeskSettingsDlg::on_checkBox_RemoteDesktopConnectionPort_clicked);
    connect(amdMenuBox, &QCheckBox::clicked, this, &DeskSettingsDlg::on_checkBox_DesktopContextMenuForAMD_clicked);
    connect(blankPasswordBox, &QCheckBox::clicked, this, &DeskSettingsDlg::on_checkBox_LimitBlankPasswordUse);
    connect(rdpPortEdit, &QLineEdit::editingFinished, this, [this] {
        // The box can be ticked while the default port is still in use, because the field stays
        // open then. Typing 3390 and leaving the field applies it here; with the box unticked, the
        // typed text changes nothing.
        if (rdpPortBox->isChecked()) {
            on_checkBox_RemoteDesktopConnectionPort_clicked(true);
        }
    });
    systemRow_ = addNavPage(page, tr("系统设置"), kNavIconSystem);
}

// Shows what the system currently holds, with a fitting default for values that are missing, and
// changes none of these settings.
void DeskSettingsDlg::loadTweakStates()
{
    // One box stands for the whole page: buildSystemPage creates all of the widgets used below, so
    // if this one exists the others do too.
    if (guestAuthBox) {
        std::uint32_t value = 0;
        const auto setBox = [](QCheckBox *box, bool on) {
            // Keeps listeners of the box's signals quiet while the state is only being displayed.
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        };
        // A missing value counts as off here, whereas a missing EnableLUA below counts as on. In
        // both lines `value` is looked at only after a successful read.
        setBox(guestAuthBox, readMachineDword(kGuestKey, "AllowInsecureGuestAuth", value) && value != 0);
        setBox(enableLuaBox, !readMachineDword(kLuaKey, "EnableLUA", value) || value != 0);
        // The key's existence alone decides; its content is not read.
        setBox(classicMenuBox, Registry::keyExists(Hive::CurrentUser, kClassicMenuKey));
        const std::uint16_t port = currentRdpPort();
        setBox(rdpPortBox, port != kDefaultRdpPort);
        // The field is open only while the default port is in use. To go from 3390 to another
        // port, the user first unticks the box, which brings the default back and opens the field.
        rdpPortEdit->setEnabled(port == kDefaultRdpPort);
        rdpPortEdit->setText(QString::number(port));
        std::string id;
        platform::RegValue entry;
        // The entry under kBlockedKey hides the menu item, so the box is ticked when that entry is
        // absent. It is ticked as well when no AMD item is found; a click then only gives a
        // message.
        setBox(amdMenuBox, !dovrel::findAmdSurrogateAppId(id) ||
                               Registry::getValue(Hive::LocalMachine, kBlockedKey, id, entry) != platform::kOk);
        // The value limits blank passwords (1, also when missing); the box
        // allows them, so it is ticked only for an explicit 0.
        setBox(blankPasswordBox, readMachineDword(kLsaKey, "LimitBlankPasswordUse", value) && value == 0);
    }
    // Tried only when elevated, as the direct way is used only then. A failure leaves the flag
    // false, and runTweak tries again at the next change.
    if (isProcessElevated() && !groupPolicyReady_) {
        groupPolicyReady_ = universal::succeeded(osConfig_->Initialize());
    }
}

// Makes one change by the direct way or through the service. An elevated program tries `direct`
// first and falls back to a service that is already running, without offering to install one.
// Otherwise ensureService may ask the user and wait, so the page can be gone on return. False with
// an empty `error` can mean that the user declined.
bool DeskSettingsDlg::runTweak(const DirectAction &direct, const ServiceAction &service, QString &error)
{
    if (isProcessElevated()) {
        if (!groupPolicyReady_) {
            groupPolicyReady_ = universal::succeeded(osConfig_->Initialize());
        }
        // `direct` may be empty or may fail; both lead on to the service.
        if (groupPolicyReady_ && direct && direct()) {
            return true;
        }
        // Without a service the elevated program has no second way, so this text is the final
        // error. With one, the error comes from the service's reply.
        if (!probeService()) {
            error = tr("修改失败：系统策略可能被域控或组策略锁定。");
            return false;
        }
    } else if (!ensureService(&error)) {
        return false;
    }
    return service ? service(error) : false;
}

// Runs a switch that is stored as one DWORD under HKLM. A negative `stored` means that the value
// follows the box, 1 for ticked and 0 for unticked; otherwise `stored` itself is written, for a
// switch whose meaning is the reverse of its value. `direct` has to make the same change by
// itself.
bool DeskSettingsDlg::applyDwordTweak(QCheckBox *box, bool checked, const char *title, const char *key,
                                      const char *value, const DirectAction &direct, int stored)
{
    const Json::UInt dword = stored >= 0 ? Json::UInt(stored) : Json::UInt(checked ? 1 : 0);
    QString error;
    // The service's question waits in a loop of its own in which this page may go.
    const QPointer<DeskSettingsDlg> alive(this);
    // The lambda may capture locals by reference because runTweak calls it, if at all, before
    // returning.
    const bool ok = runTweak(direct,
                             [&](QString &text) {
                                 return replyOutcome(
                                     serviceRegistrySet("HKLM", key, value, "dword", dword),
                                     text);
                             },
                             error);
    // `box` belongs to the page and went with it, so neither it nor a member may be used from here
    // on.
    if (!alive) {
        return false;
    }
    if (!ok) {
        // The click has already changed the box, so after a failure it has to be turned back to
        // match the system.
        revertCheckBox(box, checked);
        showActionFailure(dialogParent(), tr(title), error);
    }
    return ok;
}

void DeskSettingsDlg::on_checkBox_AllowInsecureGuestAuth_clicked(bool checked)
{
    applyDwordTweak(guestAuthBox, checked, QT_TR_NOOP("修改来宾身份验证设置"), kGuestKey, "AllowInsecureGuestAuth",
                    [this, checked] {
                        // Unticking sets the policy to Disabled explicitly, which matches the 0
                        // that the service way stores.
                        return universal::succeeded(osConfig_->SetAllowInsecureGuestAuth(
                            checked ? universal::PolicyState::Enabled : universal::PolicyState::Disabled));
                    });
}

void DeskSettingsDlg::on_checkBox_EnableLUA_clicked(bool checked)
{
    // No stored value is passed, so the service way writes 1 for ticked and 0 for unticked.
    applyDwordTweak(enableLuaBox, checked, QT_TR_NOOP("修改 UAC 设置"), kLuaKey, "EnableLUA",
                    [this, checked] { return universal::succeeded(osConfig_->SetEnableLUA(checked)); });
}

void DeskSettingsDlg::on_checkBox_LimitBlankPasswordUse(bool checked)
{
    // Ticked allows blank passwords over the network: the limit is lifted.
    const bool limit = !checked;
    // Ticking gives limit = false and stores 0; unticking stores 1. Both ways get the reversed
    // value, while `checked` is still passed as it is so that a failure restores the right state
    // of the box.
    applyDwordTweak(blankPasswordBox, checked, QT_TR_NOOP("修改空白密码限制"), kLsaKey, "LimitBlankPasswordUse",
                    [this, limit] { return universal::succeeded(osConfig_->SetLimitBlankPasswordUse(limit)); },
                    limit ? 1 : 0);
}

// Works directly on the current user's registry, with no elevation, service or question, so the
// page cannot go away during the change and no QPointer is needed.
void DeskSettingsDlg::on_checkBox_ClassicContexMenu_clicked(bool checked)
{
    platform::Error err = platform::kOk;
    if (checked) {
        err = Registry::createKey(Hive::CurrentUser, kClassicMenuKey);
        // The value is written only if the key could be made; the first error is the one reported.
        if (err == platform::kOk) {
            err = Registry::setString(Hive::CurrentUser, kClassicMenuKey, std::string(), std::string());
        }
    } else {
        err = Registry::deleteTree(Hive::CurrentUser, kClassicMenuKey);
        // A key that is already gone is the wanted result of unticking, not a failure.
        if (err == platform::kFileNotFound) {
            err = platform::kOk;
        }
    }
    if (err != platform::kOk) {
        revertCheckBox(classicMenuBox, checked);
        showActionFailure(dialogParent(), tr("修改经典右键菜单"), QStringLiteral("err=%1").arg(err));
    }
}

// Also called when the port field has been edited with the box ticked, not only on a click.
void DeskSettingsDlg::on_checkBox_RemoteDesktopConnectionPort_clicked(bool checked)
{
    std::uint16_t port = kDefaultRdpPort;
    if (checked) {
        bool ok = false;
        const ushort typed = rdpPortEdit->text().toUShort(&ok, 10);
        // The text must be a number from 1 to 65535: "3390" is used, while an empty field, "abc",
        // "0" or "70000" leaves the default, 3389. Unticking also ends at the default.
        if (ok && typed != 0) {
            port = typed;
        }
    }
    QString error;
    const QPointer<DeskSettingsDlg> alive(this);
    const bool ok = runTweak([this, port] { return universal::succeeded(osConfig_->SetRemoteDesktopConnectionPort(port)); },
                             [this, port](QString &text) { return applyRdpPortThroughService(port, text); }, error);
    if (!alive) {
        return;
    }
    if (!ok) {
        revertCheckBox(rdpPortBox, checked);
        showActionFailure(dialogParent(), tr("修改远程桌面端口"), error);
        return;
    }
    // A custom port locks the field until the box is unticked. If the default was applied, even
    // with the box ticked, the field stays open and shows the default in place of whatever was
    // typed.
    if (checked && port != kDefaultRdpPort) {
        rdpPortEdit->setEnabled(false);
    } else {
        rdpPortEdit->setEnabled(true);
        rdpPortEdit->setText(QString::number(kDefaultRdpPort));
    }
}

// Writes the port first and then opens the firewall for it; if a rule cannot be added, the steps
// already done are taken back, so a false result aims at the state from before the call.
bool DeskSettingsDlg::applyRdpPortThroughService(std::uint16_t port, QString &error)
{
    // Read before the write below, which would destroy the value needed for the way back. Whether
    // it existed is kept too, because a missing value is restored by deleting it.
    std::uint32_t previous = 0;
    const bool hadPrevious = readMachineDword(kRdpKey, "PortNumber", previous);
    // Nothing has been changed yet if this fails, so there is nothing to take back.
    if (!replyOutcome(serviceRegistrySet("HKLM", kRdpKey, "PortNumber", "dword", Json::UInt(port)), error)) {
        return false;
    }
    // The two rules are for a custom port only, so they go when the default returns. The replies
    // are not looked at: the port is already set, and the rules may never have existed.
    if (port == kDefaultRdpPort) {
        serviceFirewallRemoveRule(QString::fromLatin1(kRdpTcpRule));
        serviceFirewallRemoveRule(QString::fromLatin1(kRdpUdpRule));
        return true;
    }
    const QString portText = QString::number(port);
    const ServiceReply tcp = addRdpRule(kRdpTcpRule, portText, "tcp");
    const ServiceReply udp = addRdpRule(kRdpUdpRule, portText, "udp");
    if (tcp.ok && udp.ok) {
        return true;
    }
    // Reports TCP's failure if there was one, also when both failed, and otherwise UDP's.
    error = (tcp.ok ? udp : tcp).toText();
    // Put the port and any rule already changed back the way they were, so
    // the box, the registry and the firewall tell the same story.
    if (hadPrevious) {
        serviceRegistrySet("HKLM", kRdpKey, "PortNumber", "dword", Json::UInt(previous));
    } else {
        serviceRegistryDelete("HKLM", kRdpKey, "PortNumber");
    }
    // Tells whether the rules had served an earlier custom port. With 3390 before, they are added
    // again for 3390; with the default, a missing value or one out of range, they are removed.
    const bool previousOpen = hadPrevious && previous >= 1 && previous <= 65535 && previous != kDefaultRdpPort;
    // The entries refer to the replies above instead of copying them; both outlive the loop.
    const struct {
        const ServiceReply &reply;
        const char *name;
        const char *protocol;
    } rules[] = {{tcp, kRdpTcpRule, "tcp"}, {udp, kRdpUdpRule, "udp"}};
    for (const auto &rule : rules) {
        // A rule that could not be added needs no way back. If 3391 replaces 3390 and only UDP
        // fails, PortNumber returns to 3390 and just the TCP rule is added again for 3390.
        if (!rule.reply.ok) {
            continue;
        }
        if (previousOpen) {
            addRdpRule(rule.name, QString::number(previous), rule.protocol);
        } else {
            serviceFirewallRemoveRule(QString::fromLatin1(rule.name));
        }
    }
    return false;
}

void DeskSettingsDlg::on_checkBox_DesktopContextMenuForAMD_clicked(bool checked)
{
    std::string id;
    // The entry to change is named by this id, so without one the box is turned back and the user
    // gets a notice instead of an error.
    if (!dovrel::findAmdSurrogateAppId(id)) {
        revertCheckBox(amdMenuBox, checked);
        platform::box::information(dialogParent(), QCoreApplication::translate("GlobalStrings", "Dovrel"),
                                   tr("没有检测到 AMD 的桌面右键菜单项（可能没装 AMD 显卡驱动）。"));
        return;
    }
    QString error;
    const QPointer<DeskSettingsDlg> alive(this);
    // The direct way changes the entry of the id just found.
    const bool ok = runTweak(
        [this, id, checked] { return universal::succeeded(osConfig_->EnableDesktopContextMenuForAMD(id, checked)); },
        [id, checked](QString &text) {
            // The entry blocks the menu item, so the directions are reversed: ticking deletes it
            // and unticking writes it.
            return replyOutcome(checked ? serviceRegistryDelete("HKLM", kBlockedKey, id)
                                        : serviceRegistrySet("HKLM", kBlockedKey, id, "string", kAmdEntryData),
                                text);
        },
        error);
    // runTweak may have waited for the user's answer, and the page with its box may be gone by
    // now.
    if (!alive) {
        return;
    }
    if (!ok) {
        revertCheckBox(amdMenuBox, checked);
        showActionFailure(dialogParent(), tr("修改 AMD 桌面右键菜单"), error);
    }
}
