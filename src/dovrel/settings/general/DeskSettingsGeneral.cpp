// The general page of the settings centre: program-wide switches in four
// sections and the data-folder section (DeskSettingsStorage.cpp).
#include "dovrel/settings/DeskSettingsDlg.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/shell/DesktopShortcut.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/settings/general/AutoStartEntry.h"
#include "dovrel/settings/SettingsComboBox.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "platform/gui/NestedLoop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Stores a value and syncs the configuration in the same step, so a switch changed on this page
// does not wait for a later save.
void syncConfigValue(const QString &key, const QVariant &value)
{
    CDataConfig *config = dataConfig();
    config->setValue(key, value);
    config->sync();
}

// Made afresh for each query or change, so reading the state and writing it use the same name and
// path. The path is given native separators because it goes into the autostart entry as it stands.
dovrel::AutoStartEntry programAutoStart()
{
    return dovrel::AutoStartEntry(QCoreApplication::applicationName(),
                          QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

} // namespace

// Gives message boxes their parent window. The result is null when the dialog's parent is not a
// widget, which a caller using it for more than a box parent has to test, as onMeasured does.
QWidget *DeskSettingsDlg::dialogParent() const
{
    return qobject_cast<QWidget *>(parent());
}

// Remembers the untranslated text of a widget so that retranslateGeneralPage can run it through tr
// again. Kind 1 is a group title and 2 a tool tip; labels and buttons use the default. Combo items
// are kind 3 and are appended to keptTexts_ directly, because they also need their item index,
// which is -1 here.
void DeskSettingsDlg::keepText(QObject *target, const char *text, int kind)
{
    keptTexts_.append({target, text, kind, -1});
}

// Builds a titled group with a form in it and returns the form. The form's parentWidget() is the
// group, which is how the section builders find the parent for their controls; the group pointer
// is handed out as well if the caller passes somewhere to put it.
QFormLayout *DeskSettingsDlg::addSection(QVBoxLayout *page, const char *title, QGroupBox **group)
{
    auto *box = new QGroupBox(tr(title));
    keepText(box, title, 1);
    auto *form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(qRound(12 * scale_));
    form->setHorizontalSpacing(qRound(16 * scale_));
    // A window narrower than the page wants (a small screen shows it cut)
    // puts a control under its label rather than past the page's edge.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    page->addWidget(box);
    if (group) {
        *group = box;
    }
    return form;
}

void DeskSettingsDlg::addLabelledRow(QFormLayout *form, const char *label, QWidget *field)
{
    auto *text = new QLabel(tr(label));
    keepText(text, label);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is at least as tall as the field wants to be, so its vertically centred text lines
    // up with the field's.
    text->setMinimumHeight(field->sizeHint().height());
    form->addRow(text, field);
}

QComboBox *DeskSettingsDlg::newCombo(QWidget *parent)
{
    auto *combo = new settings_theme::ComboBox(parent);
    combo->setMaximumWidth(qRound(200 * scale_));
    return combo;
}

// The text must also be marked with QT_TR_NOOP where it is written: the translation tools cannot
// extract it from tr(text), which sees just a variable.
QCheckBox *DeskSettingsDlg::newCheckBox(const char *text, QWidget *parent)
{
    auto *box = new QCheckBox(tr(text), parent);
    keepText(box, text);
    return box;
}

// Puts the sections on the page in the order of the calls. The stretch after them takes the spare
// height, so the groups stay together at the top, and the row returned by addNavPage is kept in
// generalRow_.
void DeskSettingsDlg::buildGeneralPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(qRound(12 * scale_));
    buildGeneralSection(layout);
    buildDesktopSection(layout);
    buildBoxSection(layout);
    buildReminderSection(layout);
    buildConfigSection(layout);
    layout->addStretch();
    generalRow_ = addNavPage(page, tr("基本设置"), kNavIconGeneral);
}

// Each control gets its stored state before its signal is connected, or with its signals blocked.
// Loading the page therefore does not run the handlers, which would write the settings back or
// touch the autostart entry and the shortcut.
void DeskSettingsDlg::buildGeneralSection(QVBoxLayout *page)
{
    QFormLayout *form = addSection(page, QT_TR_NOOP("常规"));
    QWidget *group = form->parentWidget();
    CDataConfig *config = dataConfig();

    languageCombo = newCombo(group);
    // The position in this list is the value that gets stored: the handler casts the index to
    // LAN_ID. Reordering the entries would change the meaning of a saved choice.
    const char *const languages[] = {QT_TR_NOOP("跟随系统"), QT_TR_NOOP("中文"), QT_TR_NOOP("English")};
    for (int i = 0; i < 3; ++i) {
        languageCombo->addItem(tr(languages[i]), QString::number(i));
        keptTexts_.append({languageCombo, languages[i], 3, i});
    }
    // A stored value past the end falls back to the first entry: with three items, 3 or more
    // becomes 0.
    if (displayLanguage_ >= languageCombo->count()) {
        displayLanguage_ = 0;
    }
    languageCombo->setCurrentIndex(displayLanguage_); // a negative value leaves no current item
    addLabelledRow(form, QT_TR_NOOP("显示语言:"), languageCombo);
    connect(languageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        displayLanguage_ = index;
        dataConfig()->SetDisplayLanguage(static_cast<LAN_ID>(index));
    });

    autoStartBox = newCheckBox(QT_TR_NOOP("开机启动Dovrel"), group);
    autoStartBox->setChecked(programAutoStart().isEnabled());
    form->addRow(autoStartBox);
    connect(autoStartBox, &QCheckBox::toggled, this, [this](bool on) {
        // The change is tried first and the box is put back if it fails, so the box does not claim
        // an entry that was not written.
        if (!programAutoStart().setEnabled(on)) {
            revertCheckBox(autoStartBox, on);
            showActionFailure(dialogParent(), tr("设置开机启动"), tr("无法写入开机启动项"));
        }
    });

    desktopIconBox = newCheckBox(QT_TR_NOOP("创建桌面图标"), group);
    desktopIconBox->setObjectName(QStringLiteral("checkBox_createDesktopIcon"));
    desktopIconBox->setToolTip(tr("在桌面创建一个指向本程序的快捷方式"));
    keepText(desktopIconBox, QT_TR_NOOP("在桌面创建一个指向本程序的快捷方式"), 2);
    {
        const QSignalBlocker blocker(desktopIconBox);
        // A missing key counts as on, so the box starts ticked until a choice has been stored.
        desktopIconBox->setChecked(config->value(QStringLiteral("general/create-desktop-icon"), true).toBool());
    }
    form->addRow(desktopIconBox);
    connect(desktopIconBox, &QCheckBox::toggled, this, &DeskSettingsDlg::onCreateDesktopIconToggled);

    quitConfirmBox = newCheckBox(QT_TR_NOOP("显示退出确认框"), group);
    quitConfirmBox->setChecked(config->GetQuitConfirm());
    form->addRow(quitConfirmBox);
    connect(quitConfirmBox, &QCheckBox::toggled, this, [](bool on) { dataConfig()->SetQuitConfirm(on); });
    // Follows a change of this setting made elsewhere. The signals are blocked meanwhile, as the
    // box's own handler would otherwise call SetQuitConfirm again with the value just announced.
    // The box is the connection's context, so the connection ends when the box is deleted.
    connect(config, &CDataConfig::envQuitConfirmChanged, quitConfirmBox, [box = quitConfirmBox](bool show) {
        const QSignalBlocker blocker(box);
        box->setChecked(show);
    });

    trayCombo = newCombo(group);
    // The data string is what gets stored and the text is just shown. Entries can be reordered or
    // reworded freely, but changing a data string makes choices already saved under it
    // unrecognised.
    const struct {
        const char *text;
        const char *data;
    } actions[] = {{QT_TR_NOOP("设置中心"), "settings"}, {QT_TR_NOOP("整理桌面"), "tidy"},
                   {QT_TR_NOOP("天气"), "weather"},      {QT_TR_NOOP("热点资讯"), "news"},
                   {QT_TR_NOOP("系统清理"), "cleanup"},  {QT_TR_NOOP("待办清单"), "todo"}};
    for (const auto &action : actions) {
        // count() is read before the item is added, so it is the index the item is about to get: 0
        // for the first, 1 for the second. Swapping these two lines would make a language change
        // rename the wrong items.
        keptTexts_.append({trayCombo, action.text, 3, trayCombo->count()});
        trayCombo->addItem(tr(action.text), QLatin1String(action.data));
    }
    {
        const QString current = config->value(QStringLiteral("general/tray-double-click"), QStringLiteral("settings")).toString();
        // findData returns -1 for a stored string that matches no action, for instance one
        // differing in case; the first action is then selected without rewriting the stored
        // string.
        const int index = trayCombo->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        const QSignalBlocker blocker(trayCombo);
        trayCombo->setCurrentIndex(index >= 0 ? index : 0);
    }
    addLabelledRow(form, QT_TR_NOOP("双击托盘图标打开:"), trayCombo);
    connect(trayCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // The index is -1 when the combo box loses its current item; storing then would overwrite
        // the choice with an empty string.
        if (index >= 0) {
            syncConfigValue(QStringLiteral("general/tray-double-click"), trayCombo->itemData(index).toString());
        }
    });
}

void DeskSettingsDlg::buildDesktopSection(QVBoxLayout *page)
{
    QFormLayout *form = addSection(page, QT_TR_NOOP("桌面"));
    QWidget *group = form->parentWidget();
    CDataConfig *config = dataConfig();

    dblClickHideBox = newCheckBox(QT_TR_NOOP("双击隐藏桌面图标"), group);
    dblClickHideBox->setObjectName(QStringLiteral("checkBox_dblClkHideIcon"));
    {
        IDesktopWindow *desktop = desktopWindow();
        // A running desktop window is asked for its live state first; the stored value, off by
        // default, serves when there is no such window.
        const bool on = desktop ? desktop->dblClickHideIcons()
                                : config->value(QStringLiteral("DVDesktopWindow/dbl_click_hide"), false).toBool();
        const QSignalBlocker blocker(dblClickHideBox);
        dblClickHideBox->setChecked(on);
    }
    form->addRow(dblClickHideBox);
    connect(dblClickHideBox, &QCheckBox::toggled, this, [](bool on) {
        // The live window is changed at once if there is one. The value is stored either way, so
        // the choice is kept even without a window to apply it to.
        if (IDesktopWindow *desktop = desktopWindow()) {
            desktop->setDblClickHideIcons(on);
        }
        syncConfigValue(QStringLiteral("DVDesktopWindow/dbl_click_hide"), on);
    });

    iconBadgeBox = newCheckBox(QT_TR_NOOP("显示桌面图标选中角标"), group);
    iconBadgeBox->setChecked(config->GetIconSelectBadge());
    form->addRow(iconBadgeBox);
    connect(iconBadgeBox, &QCheckBox::toggled, this, [](bool on) {
        // Stored before the signal goes out, so a listener that reads the setting back finds the
        // new value.
        syncConfigValue(QStringLiteral("settings/icon_select_badge"), on);
        emit dataConfig()->envIconSelectBadgeChanged(on);
    });

    shellMenuBox = newCheckBox(QT_TR_NOOP("集成到右键菜单"), group);
    shellMenuBox->setObjectName(QStringLiteral("checkBox_ShellMenu"));
    {
        const QSignalBlocker blocker(shellMenuBox);
        // The state comes from the actual menu registration, not from the configuration, so it
        // also shows a change made outside this page.
        shellMenuBox->setChecked(isDesktopMenuRegistered());
    }
    form->addRow(shellMenuBox);
    connect(shellMenuBox, &QCheckBox::toggled, this, &DeskSettingsDlg::onShellMenuToggled);
}

void DeskSettingsDlg::buildBoxSection(QVBoxLayout *page)
{
    QFormLayout *form = addSection(page, QT_TR_NOOP("盒子"));
    QWidget *group = form->parentWidget();
    CDataConfig *config = dataConfig();

    dropCombo = newCombo(group);
    const char *const drops[] = {QT_TR_NOOP("排在最后"), QT_TR_NOOP("插到落点")};
    dropCombo->addItem(tr(drops[0]), QStringLiteral("end"));
    dropCombo->addItem(tr(drops[1]), QStringLiteral("drop"));
    keptTexts_.append({dropCombo, drops[0], 3, 0});
    keptTexts_.append({dropCombo, drops[1], 3, 1});
    // The setting is a yes/no value: position 0 means append and position 1 means insert at the
    // drop point. The handler below stores index == 0, so the order of the items, this line and
    // the handler must change together.
    dropCombo->setCurrentIndex(config->GetBoxDropAppend() ? 0 : 1);
    addLabelledRow(form, QT_TR_NOOP("拖进盒子时:"), dropCombo);
    connect(dropCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [](int index) { syncConfigValue(QStringLiteral("box/drop_append"), index == 0); });

    noSuffixBox = newCheckBox(QT_TR_NOOP("创建快捷方式时不加“ - 快捷方式”后缀"), group);
    // One variable feeds both tr and keepText, so the tool tip shown now and the one set after a
    // language change come from the same source text.
    const char *tip = QT_TR_NOOP("把文件拖进盒子并选“创建快捷方式”时，快捷方式直接用原文件名，不追加“ - 快捷方式”。");
    noSuffixBox->setToolTip(tr(tip));
    keepText(noSuffixBox, tip, 2);
    noSuffixBox->setChecked(config->GetShortcutNoSuffix());
    form->addRow(noSuffixBox);
    connect(noSuffixBox, &QCheckBox::toggled, this,
            [](bool on) { syncConfigValue(QStringLiteral("settings/shortcut_no_suffix"), on); });
}

void DeskSettingsDlg::buildReminderSection(QVBoxLayout *page)
{
    QFormLayout *form = addSection(page, QT_TR_NOOP("提醒与更新"));
    QWidget *group = form->parentWidget();
    CDataConfig *config = dataConfig();

    todoReminderBox = newCheckBox(QT_TR_NOOP("待办清单到期提醒"), group);
    todoReminderBox->setChecked(config->GetTodoReminderEnabled());
    form->addRow(todoReminderBox);
    connect(todoReminderBox, &QCheckBox::toggled, this,
            [](bool on) { syncConfigValue(QStringLiteral("settings/todo_reminder_enable"), on); });

    autoCheckBox = newCheckBox(QT_TR_NOOP("自动检查更新"), group);
    const char *tip = QT_TR_NOOP("启动 60 秒后检查一次，之后每 12 小时最多检查一次");
    autoCheckBox->setToolTip(tr(tip));
    keepText(autoCheckBox, tip, 2);
    // Checking is on until the user has stored a choice.
    autoCheckBox->setChecked(config->value(QStringLiteral("update/auto-check"), true).toBool());
    form->addRow(autoCheckBox);
    connect(autoCheckBox, &QCheckBox::toggled, this,
            [](bool on) { syncConfigValue(QStringLiteral("update/auto-check"), on); });
}

// The setting is stored after the shortcut itself was created or removed. On failure the stored
// value stays as it was, the box is put back and the reason is shown.
void DeskSettingsDlg::onCreateDesktopIconToggled(bool checked)
{
    QString error;
    if (syncDesktopShortcut(checked, &error)) {
        syncConfigValue(QStringLiteral("general/create-desktop-icon"), checked);
        return;
    }
    revertCheckBox(desktopIconBox, checked);
    platform::box::warning(dialogParent(), QCoreApplication::translate("GlobalStrings", "Dovrel"),
                           tr("设置桌面图标失败：\n%1").arg(error), QMessageBox::Ok);
}

// Nothing is written to the configuration, as the registration itself holds the state. Registering
// needs the program's path, so an empty one fails with its own message before any attempt;
// unregistering needs no path.
void DeskSettingsDlg::onShellMenuToggled(bool checked)
{
    QString error;
    bool ok = false;
    if (checked) {
        const QString program = exePath();
        if (program.isEmpty()) {
            error = tr("取程序路径失败");
        } else {
            ok = registerDesktopMenu(program, &error);
        }
    } else {
        ok = unregisterDesktopMenu(&error);
    }
    if (!ok) {
        revertCheckBox(shellMenuBox, checked);
        showActionFailure(dialogParent(), tr("设置右键菜单"), error);
    }
}

// Applies the current language to the existing widgets instead of rebuilding the page, so their
// state survives. Fixed texts come from keptTexts_; texts that depend on measured numbers are
// rebuilt by the storage functions at the end.
void DeskSettingsDlg::retranslateGeneralPage()
{
    for (const KeptText &kept : keptTexts_) {
        QObject *target = kept.target.data();
        // The widget was deleted since its text was recorded; its entry is skipped.
        if (!target) {
            continue;
        }
        const QString text = tr(kept.text);
        // Kinds 3 and 2 need telling apart explicitly, since a combo box or a check box may have
        // several texts. Any other kind is settled by the widget's type further down: title, label
        // text or button text.
        if (kept.kind == 3) {
            if (auto *combo = qobject_cast<QComboBox *>(target)) {
                combo->setItemText(kept.item, text);
            }
        } else if (kept.kind == 2) {
            if (auto *widget = qobject_cast<QWidget *>(target)) {
                widget->setToolTip(text);
            }
        } else if (auto *group = qobject_cast<QGroupBox *>(target)) {
            group->setTitle(text);
        } else if (auto *label = qobject_cast<QLabel *>(target)) {
            label->setText(text);
        } else if (auto *button = qobject_cast<QAbstractButton *>(target)) {
            button->setText(text);
        }
    }
    // The stored language may have been set elsewhere: select it again
    // without running the combo's handler, which would write it back.
    if (languageCombo) {
        const int stored = dataConfig()->value(QStringLiteral("settings/display_lan"), 0).toInt();
        // A stored value outside the list leaves the current selection alone, unlike building the
        // page, where one past the end becomes 0.
        if (stored >= 0 && stored < languageCombo->count()) {
            displayLanguage_ = stored;
            const QSignalBlocker blocker(languageCombo);
            languageCombo->setCurrentIndex(stored);
        }
    }
    // These labels exist once the data-folder section is built. Their text depends on the state of
    // the measurement or clearing, so it is worked out again rather than looked up in keptTexts_.
    if (totalValueLabel) {
        updateStorageLabels();
        updateCacheStatusText();
    }
}
