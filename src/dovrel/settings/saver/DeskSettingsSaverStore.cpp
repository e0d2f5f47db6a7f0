// The "在线屏保" section of the screen-saver page: the online presets (list,
// download, switch, back to the built-in page), the status line and the
// screen-saver program's version and online update.
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/core/base/ImageFile.h"

#include "dovrel/settings/BoxSettingsDlg.h"
#include "dovrel/settings/system/HkcuValues.h"
#include "dovrel/settings/saver/SaverProgramConfig.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/SettingsThreads.h"
#include "dovrel/settings/saver/SaverProgramAccess.h"
#include "platform/fs/Paths.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace store = saver_store;

namespace {

// The per-user registry key from which currentPresetId reads PresetId and WebRoot.
const QString kSaverKey = QStringLiteral("Software\\VXGlimra");

// Returns a pointer into the given vector, or nullptr for an unknown id. The pointer holds only
// until the vector changes, for example when a refresh replaces presets_.
const store::Preset *findPreset(const QVector<store::Preset> &presets, const QString &id)
{
    for (const store::Preset &preset : presets) {
        if (preset.id == id) {
            return &preset;
        }
    }
    return nullptr;
}

// The file a preset starts with: index.html when the preset names none.
QString entryOf(const store::Preset &preset)
{
    return preset.entry.isEmpty() ? QStringLiteral("index.html") : preset.entry;
}

// "%1" … "%9" replaced in one pass (an argument holding "%2" stays as it is).
QString fillArguments(const QString &text, const QStringList &args)
{
    // Inserted text is not scanned again, unlike with chained QString::arg calls: "%1 %2/%3" with
    // the arguments "a%2", "3" and "9" gives "a%2 3/9".
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) >= QLatin1Char('1') &&
            text.at(i + 1) <= QLatin1Char('9')) {
            const int n = text.at(i + 1).unicode() - '1';
            if (n < args.size() && n < 9) {
                out += args.at(n);
                // This step passes the percent sign and the loop's own increment passes the digit.
                ++i;
                continue;
            }
        }
        // A placeholder without an argument also lands here and is copied as it stands: "%3" with
        // two arguments stays "%3".
        out += c;
    }
    return out;
}

} // namespace

// Builds the section from top to bottom: hint, preset list, buttons, status line and program row.
// The list is still empty at the end; RefreshSaverPresets fills it, started by eventFilter on the
// first show or by the refresh button.
void DeskSettingsDlg::buildSaverStoreSection(QVBoxLayout *page)
{
    const char *title = QT_TR_NOOP("在线屏保");
    saverStoreGroup = new QGroupBox(tr(title));
    keepText(saverStoreGroup, title, 1);
    auto *layout = new QVBoxLayout(saverStoreGroup);
    layout->setSpacing(qRound(10 * scale_));

    const char *hint = QT_TR_NOOP("选一个下载，屏保会自动切过去；已下载过的双击即可直接切换。「恢复内置」回到自带的极光时钟。");
    saverHintLabel = new QLabel(tr(hint), saverStoreGroup);
    saverHintLabel->setObjectName(QStringLiteral("hintChip"));
    saverHintLabel->setWordWrap(true);
    keepText(saverHintLabel, hint);
    layout->addWidget(saverHintLabel);

    presetList = new QListWidget(saverStoreGroup);
    presetList->setObjectName(QStringLiteral("saverPresetList"));
    presetList->setViewMode(QListView::IconMode);
    presetList->setIconSize(QSize(qRound(112 * scale_), qRound(63 * scale_)));
    // The cell is taller than the 112 by 63 icon, which leaves room below it for the wrapped name
    // and its mark.
    presetList->setGridSize(QSize(qRound(126 * scale_), qRound(112 * scale_)));
    presetList->setResizeMode(QListView::Adjust);
    presetList->setMovement(QListView::Static);
    presetList->setSpacing(qRound(3 * scale_));
    presetList->setWordWrap(true);
    presetList->setUniformItemSizes(true);
    presetList->setSelectionMode(QAbstractItemView::SingleSelection);
    presetList->setMinimumHeight(qRound(236 * scale_));
    presetList->setMaximumHeight(qRound(300 * scale_));
    presetList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(presetList);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(qRound(8 * scale_));
    // kept says whether the label is handed to keepText. That suits a button with one fixed text,
    // but not one whose text changes with the state.
    const auto newButton = [this, buttons](const char *text, bool kept) {
        auto *button = new QPushButton(tr(text), saverStoreGroup);
        button->setCursor(Qt::PointingHandCursor);
        if (kept) {
            keepText(button, text);
        }
        buttons->addWidget(button);
        return button;
    };
    refreshPresetsButton = newButton(QT_TR_NOOP("刷新列表"), true);
    downloadPresetButton = newButton(QT_TR_NOOP("下载并使用"), false); // its text follows the selection
    downloadPresetButton->setEnabled(false);
    restoreBuiltinButton = newButton(QT_TR_NOOP("恢复内置"), true);
    buttons->addStretch();
    layout->addLayout(buttons);

    presetStatusLabel = new QLabel(saverStoreGroup);
    presetStatusLabel->setWordWrap(true);
    layout->addWidget(presetStatusLabel);

    auto *programRow = new QHBoxLayout;
    programRow->setContentsMargins(0, 0, 0, 0);
    programRow->setSpacing(qRound(8 * scale_));
    const char *programText = QT_TR_NOOP("屏保程序:");
    saverProgramLabel = new QLabel(tr(programText), saverStoreGroup);
    keepText(saverProgramLabel, programText);
    programRow->addWidget(saverProgramLabel);
    saverProgramVersionLabel = new QLabel(saverStoreGroup);
    saverProgramVersionLabel->setObjectName(QStringLiteral("hintChip"));
    programRow->addWidget(saverProgramVersionLabel);
    // Only the tooltip goes to keepText below. The button's own text depends on programCheckBusy_,
    // so retranslateSaverStore sets it.
    saverProgramUpdateButton = new QPushButton(tr("检查更新"), saverStoreGroup);
    saverProgramUpdateButton->setCursor(Qt::PointingHandCursor);
    const char *updateTip = QT_TR_NOOP("在线更新屏保程序（Glimra.scr），不需要重装整个程序。");
    saverProgramUpdateButton->setToolTip(tr(updateTip));
    keepText(saverProgramUpdateButton, updateTip, 2);
    programRow->addWidget(saverProgramUpdateButton);
    programRow->addStretch();
    layout->addLayout(programRow);
    page->addWidget(saverStoreGroup);

    connect(refreshPresetsButton, &QPushButton::clicked, this, &DeskSettingsDlg::RefreshSaverPresets);
    connect(downloadPresetButton, &QPushButton::clicked, this, &DeskSettingsDlg::ApplySelectedSaverPreset);
    connect(restoreBuiltinButton, &QPushButton::clicked, this, &DeskSettingsDlg::restoreBuiltinSaver);
    // A click is not silent: the result is reported, and a newer program is installed at once.
    connect(saverProgramUpdateButton, &QPushButton::clicked, this, [this] { checkSaverProgramUpdate(false); });
    connect(presetList, &QListWidget::itemSelectionChanged, this, &DeskSettingsDlg::updatePresetButtons);
    connect(presetList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (presetBusy_) {
            return;
        }
        // ApplySelectedSaverPreset takes its preset from the list's current item, so the item must
        // be made current first.
        presetList->setCurrentItem(item);
        ApplySelectedSaverPreset();
    });

    showSaverProgramVersion();
    updatePresetButtons();
    // The same file check as in previewSaver, shown here as a notice when the page is built. It
    // stays until the next status replaces it, such as that of the first refresh. An empty webRoot
    // is the built-in page and needs no check.
    const dovrel::SaverProgramConfig config = dovrel::SaverProgramConfig::read();
    if (!config.webRoot.isEmpty()) {
        const QString startPage = config.startPage.isEmpty() ? QStringLiteral("index.html") : config.startPage;
        if (!QFileInfo::exists(QDir(config.webRoot).filePath(startPage))) {
            setSaverStatus(QT_TR_NOOP("当前屏保文件缺失（%1），请重新下载选中的屏保。"),
                           {QDir::toNativeSeparators(config.webRoot)});
        }
    }
}

// Keeps the untranslated text and its arguments, so that retranslateSaverStore can show the same
// status in another language. Only the pointer is kept, so text must outlive the call, as the
// literals passed by the callers do. nullptr clears the line.
void DeskSettingsDlg::setSaverStatus(const char *text, const QStringList &args)
{
    statusKey_ = text;
    statusArgs_ = args;
    if (presetStatusLabel) {
        presetStatusLabel->setText(text ? fillArguments(tr(text), args) : QString());
    }
}

// Fetches the preset list and fills the list widget when the answer comes. presetBusy_ is shared
// with the download, so a fetch and a download do not run at the same time.
void DeskSettingsDlg::RefreshSaverPresets()
{
    if (presetBusy_) {
        return;
    }
    // The store is created at first use, here or in ApplySelectedSaverPreset, and is a child of
    // the dialog, which deletes it.
    if (!store_) {
        store_ = createSaverStore();
        store_->setParent(this);
    }
    presetBusy_ = true;
    if (refreshPresetsButton) {
        refreshPresetsButton->setEnabled(false);
    }
    if (downloadPresetButton) {
        downloadPresetButton->setEnabled(false);
    }
    setSaverStatus(QT_TR_NOOP("正在获取在线屏保列表…"));
    // The answer may come after the dialog is gone; the guarded pointer is null then and the
    // callback does nothing.
    QPointer<DeskSettingsDlg> self(this);
    store_->fetchPresets([self](bool ok, const QVector<store::Preset> &presets, const QString &error) {
        if (!self) {
            return;
        }
        // Cleared before the list is filled, because populatePresetList ends in
        // updatePresetButtons, which keeps the download button off while the flag is set.
        self->presetBusy_ = false;
        if (self->refreshPresetsButton) {
            self->refreshPresetsButton->setEnabled(true);
        }
        if (ok) {
            self->presets_ = presets;
            self->setSaverStatus(nullptr); // the list is there: "fetching" no longer holds
            self->populatePresetList();
        } else {
            // A failed fetch leaves presets_ and the items already listed as they were.
            self->setSaverStatus(QT_TR_NOOP("获取失败：%1"), {error});
        }
    });
}

// Finds the listed preset in use: by the stored PresetId, or if that is empty by the preset folder
// that holds the stored WebRoot. The result is empty when neither leads to a listed preset, so it
// is empty until a list has been fetched.
QString DeskSettingsDlg::currentPresetId() const
{
    QString id = dovrel::readHkcuString(kSaverKey, QStringLiteral("PresetId"));
    if (id.isEmpty()) {
        const QString root = QDir::fromNativeSeparators(dovrel::readHkcuString(kSaverKey, QStringLiteral("WebRoot")))
                                 .trimmed();
        if (root.isEmpty()) {
            return QString();
        }
        // The web folder lies in (or is) a listed preset's folder: whole path
        // components are compared, so preset "ab" is not taken for "a".
        for (const store::Preset &preset : presets_) {
            const QString dir = QDir::fromNativeSeparators(store::presetDir(preset.id));
            if (!dir.isEmpty() && platform::pathIsSameOrInside(root.toStdString(), dir.toStdString())) {
                id = preset.id;
                break;
            }
        }
    }
    const store::Preset *preset = findPreset(presets_, id);
    // The id counts only while the preset's start page is a file on disk, so a preset whose files
    // were deleted is not marked as in use.
    if (!preset || !QFileInfo(QDir(store::presetDir(preset->id)).filePath(entryOf(*preset))).isFile()) {
        return QString();
    }
    return id;
}

namespace {

// Being in use outranks being downloaded, so an item carries one mark at most.
QString presetItemText(const store::Preset &preset, bool current, bool downloaded)
{
    if (current) {
        return preset.name + DeskSettingsDlg::tr("（使用中）");
    }
    return downloaded ? preset.name + DeskSettingsDlg::tr("（已下载）") : preset.name;
}

QString presetToolTip(const store::Preset &preset, bool downloaded)
{
    QString tip = preset.name;
    if (!preset.desc.isEmpty()) {
        tip += QLatin1Char('\n') + preset.desc;
    }
    if (downloaded) {
        tip += QLatin1Char('\n') + DeskSettingsDlg::tr("双击即可切换到这套屏保");
    }
    return tip;
}

} // namespace

// Rebuilds the list from presets_, with cover, mark and tooltip for each preset. It runs after a
// fetch and again after a switch or a return to the built-in page, since the marks depend on the
// stored choice.
void DeskSettingsDlg::populatePresetList()
{
    if (!presetList) {
        return;
    }
    const QString current = currentPresetId();
    // clear() loses the scroll position, so it is saved here and set again once the items are
    // back.
    const int scroll = presetList->verticalScrollBar()->value();
    presetList->clear();
    const QSize coverSize(qRound(160 * scale_), qRound(90 * scale_));
    for (const store::Preset &preset : presets_) {
        QPixmap cover;
        const QImage picture = readImageFile(store::coverPath(preset.id));
        if (!picture.isNull()) {
            // The picture covers the whole target and may exceed it on one side: at scale 1, a 400
            // by 300 picture becomes 160 by 120 for a target of 160 by 90.
            cover = QPixmap::fromImage(
                picture.scaled(coverSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        } else {
            cover = makeNoCoverPixmap(coverSize);
        }
        const bool isCurrent = !current.isEmpty() && preset.id == current;
        if (isCurrent) {
            cover = paintSelectedBadge(cover);
        }
        const bool downloaded = store::isInstalled(preset);
        auto *item = new QListWidgetItem(QIcon(cover), presetItemText(preset, isCurrent, downloaded));
        item->setData(Qt::UserRole, preset.id);
        item->setToolTip(presetToolTip(preset, downloaded));
        item->setSizeHint(QSize(qRound(122 * scale_), qRound(108 * scale_)));
        presetList->addItem(item);
        if (isCurrent) {
            presetList->setCurrentItem(item);
        }
    }
    // With no preset in use the first one is selected, so that the download button has something
    // to act on. An empty list stays without a current item.
    if (!presetList->currentItem() && presetList->count() > 0) {
        presetList->setCurrentRow(0);
    }
    // Comes after the selection, because making an item current can scroll the view to it.
    presetList->verticalScrollBar()->setValue(scroll);
    updatePresetButtons();
}

// Works out the download button from the busy flag, the current item and the disk. It is off while
// busy or without an item; for an installed preset it offers to use it, otherwise to download and
// use it.
void DeskSettingsDlg::updatePresetButtons()
{
    if (!downloadPresetButton) {
        return;
    }
    QListWidgetItem *item = presetList ? presetList->currentItem() : nullptr;
    if (presetBusy_ || !item) {
        downloadPresetButton->setEnabled(false);
        downloadPresetButton->setText(tr("下载并使用"));
        return;
    }
    downloadPresetButton->setEnabled(true);
    const store::Preset *preset = findPreset(presets_, item->data(Qt::UserRole).toString());
    downloadPresetButton->setText(preset && store::isInstalled(*preset) ? tr("使用") : tr("下载并使用"));
}

// Puts the selected preset to use. An installed one is switched to at once; otherwise it is
// downloaded first, and the switch follows in the callback if the download succeeds.
void DeskSettingsDlg::ApplySelectedSaverPreset()
{
    QListWidgetItem *item = presetList ? presetList->currentItem() : nullptr;
    if (!item || presetBusy_) {
        return;
    }
    const store::Preset *found = findPreset(presets_, item->data(Qt::UserRole).toString());
    if (!found) {
        return;
    }
    // found points into presets_, but the callbacks below run after this method has returned, so
    // they carry a copy of the preset.
    const store::Preset preset = *found;
    if (store::isInstalled(preset)) {
        switchToPreset(preset);
        return;
    }
    if (!store_) {
        store_ = createSaverStore();
        store_->setParent(this);
    }
    // The flag turns away refreshes, double clicks and a second download. The restore button is
    // disabled as well, because restoreBuiltinSaver does not look at the flag.
    presetBusy_ = true;
    refreshPresetsButton->setEnabled(false);
    downloadPresetButton->setEnabled(false);
    restoreBuiltinButton->setEnabled(false);
    setSaverStatus(QT_TR_NOOP("正在下载「%1」…"), {preset.name});
    QPointer<DeskSettingsDlg> self(this);
    store_->downloadPreset(
        preset,
        [self, preset](int done, int total) {
            if (self) {
                // The name goes in with the numbers in one pass, so a preset name that itself
                // holds "%2" is shown unchanged. After 3 of 12 the line ends in 3/12.
                self->setSaverStatus(QT_TR_NOOP("正在下载「%1」… %2/%3"),
                                     {preset.name, QString::number(done), QString::number(total)});
            }
        },
        [self, preset](bool ok, const QString &error) {
            if (!self) {
                return;
            }
            // Must be cleared before either branch: both lead to updatePresetButtons, which turns
            // the download button on again only when the flag is off.
            self->presetBusy_ = false;
            self->refreshPresetsButton->setEnabled(true);
            self->restoreBuiltinButton->setEnabled(true);
            if (ok) {
                self->switchToPreset(preset);
            } else {
                self->updatePresetButtons();
                self->setSaverStatus(QT_TR_NOOP("下载失败：%1"), {error});
            }
        });
}

// Stores the preset's folder, id and start page in the saver's config, then brings the folder
// field, the list and the status line into step with it.
void DeskSettingsDlg::switchToPreset(const store::Preset &preset)
{
    dovrel::SaverProgramConfig config = dovrel::SaverProgramConfig::read();
    config.webRoot = QDir::toNativeSeparators(store::presetDir(preset.id));
    config.presetId = preset.id;
    // The entry may be empty; the checks that read startPage then take index.html.
    config.startPage = preset.entry;
    config.write();
    if (webFolderEdit) {
        // setText does not emit editingFinished, so onWebFolderEdited does not run here. When the
        // field later loses focus, its text equals the stored folder and the preset id is kept.
        webFolderEdit->setText(config.webRoot);
    }
    // Comes after the write, because the mark for the preset in use is worked out from the stored
    // values.
    populatePresetList();
    setSaverStatus(QT_TR_NOOP("已切换到「%1」，点「立即预览」看看效果。"), {preset.name});
}

// Goes back to the page built into the saver, which an empty webRoot stands for. Downloaded
// presets are not touched and can be switched to again.
void DeskSettingsDlg::restoreBuiltinSaver()
{
    dovrel::SaverProgramConfig config = dovrel::SaverProgramConfig::read();
    config.webRoot.clear();
    config.presetId.clear();
    config.startPage = QStringLiteral("index.html");
    config.write();
    if (webFolderEdit) {
        webFolderEdit->clear();
    }
    populatePresetList();
    setSaverStatus(QT_TR_NOOP("已恢复内置屏保页面。"));
}

// Shows the version of the program file, or that none was found. While programNewerVersion_ is
// higher, the offer is added: with 1.2 on disk and 1.3 online, both appear.
void DeskSettingsDlg::showSaverProgramVersion()
{
    if (!saverProgramVersionLabel) {
        return;
    }
    const QString program = saverProgramAccess().locateProgram();
    // Read from the file at each call, so the label is right after an update without a version
    // kept in the dialog.
    const QString version = program.isEmpty() ? QString() : saverProgramAccess().fileVersion(program);
    QString text = version.isEmpty() ? tr("未找到") : version;
    // A newer program seen by the check on first show is offered, not installed.
    if (!programNewerVersion_.isEmpty() && compareVersions(programNewerVersion_, version) > 0) {
        // Passing both values to one arg call fills the two places in a single pass.
        text = tr("%1（可更新到 %2）").arg(text, programNewerVersion_);
    }
    saverProgramVersionLabel->setText(text);
}

// Looks for a newer saver program on a settings thread and reports back through
// onSaverProgramChecked. The silent check after the first show only notes a newer version, while a
// click installs it. A call during a running check is ignored.
void DeskSettingsDlg::checkSaverProgramUpdate(bool silent)
{
    if (programCheckBusy_ || !saverProgramUpdateButton) {
        return;
    }
    const SaverProgramAccess access = saverProgramAccess();
    const QString program = access.locateProgram();
    if (program.isEmpty()) {
        if (!silent) {
            platform::box::warning(dialogParent(), tr("屏保程序"), tr("没找到屏保程序（Glimra.scr），请重新安装。"));
        }
        return;
    }
    programCheckBusy_ = true;
    saverProgramUpdateButton->setEnabled(false);
    saverProgramUpdateButton->setText(tr("正在检查…"));
    const QString current = access.fileVersion(program);
    // The thread works on copied values and does not touch the dialog; self is looked at only in
    // the call posted back.
    QPointer<DeskSettingsDlg> self(this);
    // No stop: quitting waits for a program file being replaced; the shutdown
    // cuts a download short first, which fails the check before any writing.
    const bool started = startSettingsThread([self, access, program, current, silent] {
        store::ProgramVersion online;
        QString error;
        QString outcome;
        // The first case that fits settles the outcome: a failed fetch, a version that is not
        // newer, a silent check that stops at the offer, and only then the update itself.
        if (!access.fetchProgramVersion(&online, &error)) {
            outcome = QStringLiteral("error");
        } else if (compareVersions(online.version, current) <= 0) {
            outcome = QStringLiteral("latest");
        } else if (silent) {
            // The program is a download: it is replaced only at the user's request.
            outcome = QStringLiteral("available");
        } else if (access.updateProgram(program, online, &error)) {
            outcome = QStringLiteral("updated");
        } else {
            outcome = QStringLiteral("error");
        }
        const QString fetched = online.version;
        // Widgets belong to the GUI thread, so the result is posted there. The dialog may have
        // been closed during the check, hence the test of self.
        postToApplication([self, silent, outcome, error, fetched, current] {
            if (self) {
                self->onSaverProgramChecked(silent, outcome, error, fetched, current);
            }
        });
    });
    if (!started) {
        // Without a thread no result will arrive, so the busy state is undone here; otherwise
        // later checks would be turned away.
        programCheckBusy_ = false;
        saverProgramUpdateButton->setEnabled(true);
        saverProgramUpdateButton->setText(tr("检查更新"));
    }
}

// Takes the result of a check: frees the button, updates the remembered offer and the version
// label, and only then opens a message box, when the state is already settled.
void DeskSettingsDlg::onSaverProgramChecked(bool silent, const QString &outcome, const QString &error,
                                            const QString &fetched, const QString &current)
{
    programCheckBusy_ = false;
    saverProgramUpdateButton->setEnabled(true);
    saverProgramUpdateButton->setText(tr("检查更新"));
    // An available version is remembered as the offer, and "latest" or "updated" removes it. After
    // an error the earlier offer stays, since nothing new was learnt.
    if (outcome == QLatin1String("available")) {
        programNewerVersion_ = fetched;
    } else if (outcome != QLatin1String("error")) {
        programNewerVersion_.clear();
    }
    // Comes after programNewerVersion_ has been set, because the label is made from it.
    showSaverProgramVersion();
    // Needs no test of silent, since a silent check stops at "available" and does not install.
    if (outcome == QLatin1String("updated")) {
        platform::box::information(dialogParent(), tr("屏保程序"), tr("屏保程序已更新到 %1。").arg(fetched));
    } else if (!silent && outcome == QLatin1String("latest")) {
        platform::box::information(dialogParent(), tr("屏保程序"), tr("已经是最新版本（%1）。").arg(current));
    } else if (!silent && outcome == QLatin1String("error")) {
        platform::box::warning(dialogParent(), tr("屏保程序"), tr("检查更新失败：%1").arg(error));
    }
}

// Renews the texts that depend on state and so cannot be translated from one fixed string: the
// status line, the marks and tooltips of the items, the two buttons and the version label.
void DeskSettingsDlg::retranslateSaverStore()
{
    if (statusKey_) {
        setSaverStatus(statusKey_, statusArgs_);
    }
    if (presetList) {
        const QString current = currentPresetId();
        for (int row = 0; row < presetList->count(); ++row) {
            QListWidgetItem *item = presetList->item(row);
            const QString id = item->data(Qt::UserRole).toString();
            // The items are changed in place instead of through populatePresetList, so the covers
            // are not loaded again and the selection and scroll position stay.
            if (const store::Preset *preset = findPreset(presets_, id)) {
                const bool downloaded = store::isInstalled(*preset);
                item->setText(presetItemText(*preset, !current.isEmpty() && id == current, downloaded));
                item->setToolTip(presetToolTip(*preset, downloaded));
            }
        }
    }
    updatePresetButtons();
    // A language change during a check must keep the busy text, so the flag chooses between the
    // two.
    saverProgramUpdateButton->setText(programCheckBusy_ ? tr("正在检查…") : tr("检查更新"));
    showSaverProgramVersion();
}
