/*
 * Edits the wallpaper settings of one selected monitor at a time, plus a dim and a blur value
 * shared by the monitors. The page works on its own config_, a value taken when it is built. A
 * typical edit goes through editableSettings(), then saveConfig(), then syncControls(), which
 * writes the settings back into the widgets. The dim and blur sliders save through a short timer
 * instead. Because filling a widget can look like a user's edit, syncControls() sets syncing_ and
 * blocks signals while it runs. The page must stay on the GUI thread, and after a file dialog it
 * must be checked for being alive.
 */
#include "dovrel/wallpaper/WallpaperPage.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/wallpaper/WallpaperMonitorMap.h"
#include "dovrel/core/ui/UserFileFolders.h"
#include "platform/gui/NestedLoop.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// An item of the picture list carries its path and its kind, "image" or "folder", so that
// onRemoveSelected knows which list of the settings to search.
constexpr int kPathRole = Qt::UserRole;     // 256
constexpr int kKindRole = Qt::UserRole + 1; // 257

// A label that shows its text elided in the middle to its width.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget *parent = nullptr) : QLabel(parent) {}

    // The whole text is kept apart from the label's own text, which may be shortened; otherwise a
    // label made wider again could not show more of it.
    void setFullText(const QString &text)
    {
        fullText_ = text;
        setToolTip(text);
        updateElidedText();
    }
    QString fullText() const { return fullText_; }

    void updateElidedText()
    {
        if (fullText_.isEmpty()) {
            clear();
            return;
        }
        const QMargins m = contentsMargins();
        // A label narrower than its margins would give a negative width, so the result stops at 0.
        const int width = std::max(0, this->width() - m.left() - m.right());
        setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, width));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        updateElidedText();
    }
    // The cut was measured with the old font, so a new font needs a new measurement even when the
    // width stays the same.
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            updateElidedText();
        }
    }

private:
    QString fullText_;
};

QPushButton *handButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *hintChip(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("hintChip"));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The order matters: buildControls creates the widgets that the later steps fill, and config_ must
// be loaded before reloadMonitors, which adds monitor names to it. The selection comes next,
// because it needs the monitor list, and syncControls last, because it shows the settings of the
// selected monitor.
WallpaperPage::WallpaperPage(QWidget *parent) : QWidget(parent)
{
    // In the user's pictures and videos (or where the user went last), never
    // in the program's own folder.
    dialogs_.openImages = [](QWidget *p, const QString &caption, const QString &filter) {
        const QStringList chosen =
            platform::files::openFileNames(p, caption, userFilesStartFolder(UserFolderKind::Pictures), filter);
        // After a cancelled dialog the list is empty and value(0) gives an empty string instead of
        // reading past the end.
        rememberUserFilesFolder(chosen.value(0), false, UserFolderKind::Pictures);
        return chosen;
    };
    dialogs_.openFolder = [](QWidget *p, const QString &caption) {
        const QString chosen = platform::files::existingDirectory(
            p, caption, userFilesStartFolder(UserFolderKind::Pictures), QFileDialog::ShowDirsOnly);
        rememberUserFilesFolder(chosen, true, UserFolderKind::Pictures);
        return chosen;
    };
    dialogs_.openVideo = [](QWidget *p, const QString &caption, const QString &filter) {
        const QString chosen =
            platform::files::openFileName(p, caption, userFilesStartFolder(UserFolderKind::Videos), filter);
        rememberUserFilesFolder(chosen, false, UserFolderKind::Videos);
        return chosen;
    };
    // Starting a running timer begins its wait again, so a slider drag is saved once, 150 ms after
    // its last step, and not at each step.
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(150);
    connect(saveTimer_, &QTimer::timeout, this, &WallpaperPage::onSliderSaveTimeout);

    buildControls();
    config_ = currentWallpaperConfig();
    reloadMonitors();
    // The primary monitor is selected first, or the first in the list when none is marked primary.
    // With no monitor at all the key stays empty and the status line says that none is selected.
    for (const WallpaperPageMonitor &m : monitorList_) {
        if (m.primary) {
            selectedKey_ = m.key;
            break;
        }
    }
    if (selectedKey_.isEmpty() && !monitorList_.isEmpty()) {
        selectedKey_ = monitorList_.front().key;
    }
    syncControls();
}

WallpaperPage::~WallpaperPage() = default;

int WallpaperPage::px(double base) const
{
    return int(std::lround(base * scale_));
}

void WallpaperPage::buildControls()
{
    auto *page = new QVBoxLayout(this);

    ui_.monitorGroup = new QGroupBox(tr("显示器"), this);
    auto *monitorLayout = new QVBoxLayout(ui_.monitorGroup);
    ui_.map = new WallpaperMonitorMap(ui_.monitorGroup);
    ui_.map->setToolTip(tr("点一个显示器切换要设置哪一块"));
    ui_.map->setMinimumHeight(84);
    ui_.map->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui_.map->setCursor(Qt::PointingHandCursor);
    connect(ui_.map, &WallpaperMonitorMap::monitorClicked, this, &WallpaperPage::onMonitorClicked);
    monitorLayout->addWidget(ui_.map);
    ui_.status = new QLabel(ui_.monitorGroup);
    ui_.status->setToolTip(tr("每块屏可以单独设置"));
    // updateStatusLine writes markup into this label, so text that comes from outside, such as a
    // monitor's name, has to be escaped there.
    ui_.status->setTextFormat(Qt::RichText);
    ui_.status->setWordWrap(true);
    monitorLayout->addWidget(ui_.status);

    ui_.appearanceGroup = buildAppearanceGroup();
    topRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    topRow_->addWidget(ui_.monitorGroup, 3);
    topRow_->addWidget(ui_.appearanceGroup, 2);
    page->addLayout(topRow_);

    auto *wallpaperGroup = new QGroupBox(tr("壁纸"), this);
    auto *wallpaperLayout = new QVBoxLayout(wallpaperGroup);
    auto *radios = new QGridLayout;
    ui_.staticMode = new QRadioButton(tr("静态壁纸（轮播）"), wallpaperGroup);
    ui_.videoMode = new QRadioButton(tr("动态壁纸（视频）"), wallpaperGroup);
    ui_.offMode = new QRadioButton(tr("跟随 Windows 壁纸"), wallpaperGroup);
    radios->addWidget(ui_.staticMode, 0, 0);
    radios->addWidget(ui_.videoMode, 0, 1);
    radios->addWidget(ui_.offMode, 1, 0, 1, 2);
    radios->setColumnStretch(0, 1);
    radios->setColumnStretch(1, 1);
    // The grid has no member of its own; applyScale finds it again by this name, so the two
    // strings must stay equal.
    radios->setObjectName(QStringLiteral("wpRadioGrid"));
    wallpaperLayout->addLayout(radios);
    // clicked() is sent for a click but not for setChecked(), so showing another monitor's mode in
    // syncControls does not count as a choice.
    connect(ui_.staticMode, &QRadioButton::clicked, this, [this] { onModeClicked(MonitorWallpaper::Static); });
    connect(ui_.videoMode, &QRadioButton::clicked, this, [this] { onModeClicked(MonitorWallpaper::Video); });
    connect(ui_.offMode, &QRadioButton::clicked, this, [this] { onModeClicked(MonitorWallpaper::Off); });
    ui_.staticPanel = buildStaticPanel();
    ui_.videoPanel = buildVideoPanel();
    ui_.legacyPanel = buildLegacyPanel();
    wallpaperLayout->addWidget(ui_.staticPanel);
    wallpaperLayout->addWidget(ui_.videoPanel);
    wallpaperLayout->addWidget(ui_.legacyPanel);
    page->addWidget(wallpaperGroup);

    ui_.summary = hintChip(this);
    page->addWidget(ui_.summary);
    page->addStretch(1);
    // Must come after the panels are built, since it sets sizes on widgets of several of them
    // through ui_ without a null check.
    applyScale();
}

QWidget *WallpaperPage::buildStaticPanel()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(tr("每"), panel));
    ui_.interval = new QSpinBox(panel);
    // The same limits, one minute to one day, are used by the clamps in syncControls,
    // updateSummary and onIntervalChanged; change them together.
    ui_.interval->setRange(1, 1440);
    intervalRow->addWidget(ui_.interval);
    intervalRow->addWidget(new QLabel(tr("分钟切换"), panel));
    intervalRow->addStretch(1);
    layout->addLayout(intervalRow);
    ui_.shuffle = new QCheckBox(tr("随机顺序"), panel);
    layout->addWidget(ui_.shuffle);
    auto *applyRow = new QHBoxLayout;
    applyRow->addStretch(1);
    ui_.applyAll = handButton(tr("应用到所有显示器"), panel);
    applyRow->addWidget(ui_.applyAll);
    layout->addLayout(applyRow);

    ui_.images = new QListWidget(panel);
    ui_.images->setViewMode(QListView::IconMode);
    ui_.images->setResizeMode(QListView::Adjust);
    ui_.images->setMovement(QListView::Static);
    ui_.images->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui_.images->setUniformItemSizes(true);
    ui_.images->setWordWrap(true);
    ui_.images->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(ui_.images);

    auto *buttons = new QGridLayout;
    ui_.addImages = handButton(tr("添加图片…"), panel);
    ui_.addFolder = handButton(tr("添加文件夹…"), panel);
    ui_.removeSelected = handButton(tr("移除选中"), panel);
    ui_.clear = handButton(tr("清空"), panel);
    buttons->addWidget(ui_.addImages, 0, 0);
    buttons->addWidget(ui_.addFolder, 0, 1);
    buttons->addWidget(ui_.removeSelected, 1, 0);
    buttons->addWidget(ui_.clear, 1, 1);
    layout->addLayout(buttons);
    ui_.staticHint = hintChip(panel);
    layout->addWidget(ui_.staticHint);

    connect(ui_.interval, QOverload<int>::of(&QSpinBox::valueChanged), this, &WallpaperPage::onIntervalChanged);
    // toggled() is also sent when code changes the box, unlike clicked(). That is why syncControls
    // blocks this signal and the slot tests syncing_.
    connect(ui_.shuffle, &QCheckBox::toggled, this, &WallpaperPage::onShuffleToggled);
    connect(ui_.applyAll, &QPushButton::clicked, this, &WallpaperPage::onApplyToAll);
    connect(ui_.addImages, &QPushButton::clicked, this, &WallpaperPage::onAddImages);
    connect(ui_.addFolder, &QPushButton::clicked, this, &WallpaperPage::onAddFolder);
    connect(ui_.removeSelected, &QPushButton::clicked, this, &WallpaperPage::onRemoveSelected);
    connect(ui_.clear, &QPushButton::clicked, this, &WallpaperPage::onClear);
    return panel;
}

QWidget *WallpaperPage::buildVideoPanel()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(tr("视频"), panel));
    auto *file = new ElidedLabel(panel);
    file->setObjectName(QStringLiteral("hintChip"));
    // With the Ignored policy and no minimum width, a long path cannot force the page wider. The
    // layout gives the label what is left of the row, and the label shortens its text to that.
    file->setSizePolicy(QSizePolicy::Ignored, file->sizePolicy().verticalPolicy());
    file->setMinimumWidth(0);
    file->setWordWrap(false);
    // syncControls casts this member back to ElidedLabel with a static_cast, so no other kind of
    // label may be put here.
    ui_.videoFile = file;
    fileRow->addWidget(file, 1);
    layout->addLayout(fileRow);
    auto *buttons = new QHBoxLayout;
    ui_.chooseVideo = handButton(tr("选择视频…"), panel);
    ui_.removeVideo = handButton(tr("移除"), panel);
    buttons->addWidget(ui_.chooseVideo);
    buttons->addWidget(ui_.removeVideo);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    ui_.videoHint = hintChip(panel);
    layout->addWidget(ui_.videoHint);
    connect(ui_.chooseVideo, &QPushButton::clicked, this, &WallpaperPage::onChooseVideo);
    connect(ui_.removeVideo, &QPushButton::clicked, this, &WallpaperPage::onRemoveVideo);
    return panel;
}

QWidget *WallpaperPage::buildLegacyPanel()
{
    auto *panel = new QWidget(this);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_.legacyLabel = hintChip(panel);
    layout->addWidget(ui_.legacyLabel, 1);
    ui_.legacyStatic = new QPushButton(tr("改用静态壁纸"), panel);
    ui_.legacyOff = new QPushButton(tr("跟随 Windows"), panel);
    layout->addWidget(ui_.legacyStatic);
    layout->addWidget(ui_.legacyOff);
    // Both buttons replace the legacy mode of this monitor and save at once. The page offers no
    // control that sets a legacy mode again, so this step cannot be undone here.
    connect(ui_.legacyStatic, &QPushButton::clicked, this, [this] {
        editableSettings().mode = MonitorWallpaper::Static;
        saveConfig();
        syncControls();
    });
    connect(ui_.legacyOff, &QPushButton::clicked, this, [this] {
        editableSettings().mode = MonitorWallpaper::Off;
        saveConfig();
        syncControls();
    });
    return panel;
}

QGroupBox *WallpaperPage::buildAppearanceGroup()
{
    auto *group = new QGroupBox(tr("外观"), this);
    auto *layout = new QVBoxLayout(group);
    auto *grid = new QGridLayout;
    ui_.dim = new QSlider(Qt::Horizontal, group);
    ui_.dim->setRange(0, 100);
    ui_.dimValue = new QLabel(group);
    ui_.dimValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui_.blur = new QSlider(Qt::Horizontal, group);
    ui_.blur->setRange(0, 40);
    ui_.blurValue = new QLabel(group);
    ui_.blurValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(new QLabel(tr("暗化"), group), 0, 0);
    grid->addWidget(ui_.dim, 0, 1);
    grid->addWidget(ui_.dimValue, 0, 2);
    grid->addWidget(new QLabel(tr("模糊"), group), 1, 0);
    grid->addWidget(ui_.blur, 1, 1);
    grid->addWidget(ui_.blurValue, 1, 2);
    layout->addLayout(grid);
    QLabel *note = hintChip(group);
    note->setText(tr("对所有显示器生效。"));
    layout->addWidget(note);
    // The number follows the slider at once while saving waits for the timer. Without the syncing_
    // test, filling the page could start a save of values the user never touched.
    connect(ui_.dim, &QSlider::valueChanged, this, [this](int value) {
        ui_.dimValue->setText(QStringLiteral("%1%").arg(value));
        if (!syncing_) {
            saveTimer_->start();
        }
    });
    connect(ui_.blur, &QSlider::valueChanged, this, [this](int value) {
        ui_.blurValue->setText(QString::number(value));
        if (!syncing_) {
            saveTimer_->start();
        }
    });
    return group;
}

void WallpaperPage::setScale(double scale)
{
    scale_ = scale;
    applyScale();
}

// Can be called again at any time: each size is worked out from its base value and scale_, not
// from the current size, so repeated calls do not add up.
void WallpaperPage::applyScale()
{
    // The basic gap: 8 at scale 1, 12 at scale 1.5, and never below 4, so at scale 0.4 the rounded
    // 3 becomes 4.
    const int s = std::max(4, px(8));
    if (auto *page = qobject_cast<QVBoxLayout *>(layout())) {
        page->setContentsMargins(page->contentsMargins().left(), s, page->contentsMargins().right(),
                                 page->contentsMargins().bottom());
        page->setSpacing(2 * s);
    }
    if (auto *radios = findChild<QGridLayout *>(QStringLiteral("wpRadioGrid"))) {
        radios->setHorizontalSpacing(2 * s);
        radios->setVerticalSpacing(s);
    }
    ui_.interval->setFixedWidth(px(70));
    // The icon box is 16:9. Its grid cell is 16 wider and 32 higher, which leaves room for the
    // name under the picture. The fixed list height of 104 holds one row of cells, and further
    // rows are reached by scrolling.
    ui_.images->setIconSize(QSize(px(96), px(54)));
    ui_.images->setGridSize(QSize(px(112), px(86)));
    ui_.images->setFixedHeight(px(104));
    ui_.dim->setMinimumWidth(px(80));
    ui_.blur->setMinimumWidth(px(80));
    ui_.dimValue->setMinimumWidth(px(36));
    ui_.blurValue->setMinimumWidth(px(36));
}

void WallpaperPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limit grows with the scale: 560 pixels at scale 1, 840 at scale 1.5.
    const bool narrow = width() < px(560);
    // Nothing is done unless the width crossed the limit, so an ordinary resize does not rearrange
    // the layout, which could itself cause further resizes.
    if (narrow == stacked_) {
        return;
    }
    stacked_ = narrow;
    topRow_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The weights 3 and 2 divide the width of a row. In a column they would divide the height, so
    // they are set to 0 and each group takes the height it asks for.
    topRow_->setStretchFactor(ui_.monitorGroup, narrow ? 0 : 3);
    topRow_->setStretchFactor(ui_.appearanceGroup, narrow ? 0 : 2);
}

const MonitorWallpaper &WallpaperPage::currentSettings() const
{
    return config_.settingsFor(selectedKey_);
}

// The first edit of a monitor without a record gives it one, copied from the default, so the edit
// leaves other monitors alone. The reference points into config_.monitors: use it before anything
// is inserted there or removed. Call this for edits only, since the call itself can add a record.
MonitorWallpaper &WallpaperPage::editableSettings()
{
    auto it = config_.monitors.find(selectedKey_);
    if (it == config_.monitors.end()) {
        it = config_.monitors.insert(selectedKey_, config_.defaultWallpaper);
    }
    return it.value();
}

// Takes the screens anew from ScreenList and hands them to the map in the same order, so a map
// number is the list index plus 1. The selected key is passed on unchanged, even if its monitor is
// no longer in the list.
void WallpaperPage::reloadMonitors()
{
    monitorList_.clear();
    for (const ScreenInfo &screen : ScreenList::instance().screens()) {
        WallpaperPageMonitor m;
        m.key = screen.deviceId;
        m.name = screen.friendlyName.trimmed();
        m.geometry = screen.monitorRect;
        m.primary = screen.primary;
        // Names are added and not removed here, so the label of an unplugged monitor stays in the
        // settings. They reach the disk with the next save, as this method does not save.
        if (!m.key.isEmpty() && !m.name.isEmpty()) {
            config_.labels.insert(m.key, m.name);
        }
        monitorList_.append(m);
    }
    QVector<WallpaperMapEntry> entries;
    for (const WallpaperPageMonitor &m : monitorList_) {
        entries.append(WallpaperMapEntry{m.key, m.geometry, m.primary});
    }
    if (entries != ui_.map->entries()) {
        ui_.map->setEntries(entries);
    }
    ui_.map->setSelectedKey(selectedKey_);
    ui_.map->updateGeometry();
    ui_.map->update();
}

// Fills the page from the settings of the selected monitor and does not save. The thumbnails are
// read again on each call, so avoid calling it from something that fires often, such as a slider
// step.
void WallpaperPage::syncControls()
{
    syncing_ = true;
    const MonitorWallpaper settings = currentSettings();
    const int mode = settings.mode;
    for (QRadioButton *radio : {ui_.staticMode, ui_.videoMode, ui_.offMode}) {
        radio->blockSignals(true);
    }
    // Modes other than Static and Video check the last button, the two legacy ones included; for
    // those the legacy panel shown below tells the user what is really set.
    QRadioButton *checked = mode == MonitorWallpaper::Static  ? ui_.staticMode
                            : mode == MonitorWallpaper::Video ? ui_.videoMode
                                                              : ui_.offMode;
    // Exclusive buttons: checking one unchecks the others.
    checked->setChecked(true);
    for (QRadioButton *radio : {ui_.staticMode, ui_.videoMode, ui_.offMode}) {
        radio->blockSignals(false);
    }
    const bool legacy = mode == MonitorWallpaper::LegacySolid || mode == MonitorWallpaper::LegacyGradient;
    ui_.staticPanel->setVisible(mode == MonitorWallpaper::Static);
    ui_.videoPanel->setVisible(mode == MonitorWallpaper::Video);
    ui_.legacyPanel->setVisible(legacy);

    const QString legacyName = mode == MonitorWallpaper::LegacySolid ? tr("纯色") : tr("渐变");
    ui_.legacyLabel->setText(
        tr("这块屏用的是旧版的「%1」设置，界面里已经不再提供编辑；可以换成静态壁纸，或者改成跟随 Windows。")
            .arg(legacyName));

    rebuildItemList();

    ui_.interval->blockSignals(true);
    // Only the shown number is clamped. A stored 0 appears as 1, but config_ keeps 0 until the
    // user changes the box, because the signal is blocked.
    ui_.interval->setValue(std::clamp(settings.interval, 1, 1440));
    ui_.interval->blockSignals(false);
    ui_.shuffle->blockSignals(true);
    ui_.shuffle->setChecked(settings.shuffle);
    ui_.shuffle->blockSignals(false);

    if (settings.images.isEmpty() && settings.folders.isEmpty()) {
        ui_.staticHint->setText(tr("还没有图片：点「添加图片…」或「添加文件夹…」。列表为空时这块屏显示 Windows 壁纸。"));
    } else {
        // Counts list entries, a folder as one: 3 pictures and 2 folders give 5. The summary line
        // uses collectImages() instead, so the two numbers may differ.
        ui_.staticHint->setText(tr("共 %1 项；文件夹里新加的图片会自动参与轮播。")
                                    .arg(settings.images.size() + settings.folders.size()));
    }

    const QString videoText = settings.video.isEmpty() ? tr("(未选择)") : QDir::toNativeSeparators(settings.video);
    static_cast<ElidedLabel *>(ui_.videoFile)->setFullText(videoText);
    ui_.removeVideo->setEnabled(!settings.video.isEmpty());
    ui_.videoHint->setText(tr("视频壁纸需要 GPU 壁纸层；第一次启用要重启一次Dovrel，之后切换即时生效。"
                              "多块屏用不同视频时，解码器会按视频数量增加。"));

    // Rounded, because a fraction times 100 can fall just short of the whole number: 0.29 gives
    // 28.999…, which a plain cast would show as 28.
    const int dim = std::clamp(int(std::lround(config_.dim * 100)), 0, 100);
    ui_.dim->blockSignals(true);
    ui_.dim->setValue(dim);
    ui_.dim->blockSignals(false);
    // Set by hand, since the blocked slider signal does not reach the slot that normally writes
    // this text.
    ui_.dimValue->setText(QStringLiteral("%1%").arg(dim));
    const int blur = std::clamp(config_.blur, 0, 40);
    ui_.blur->blockSignals(true);
    ui_.blur->setValue(blur);
    ui_.blur->blockSignals(false);
    ui_.blurValue->setText(QString::number(blur));

    updateStatusLine(settings);
    updateSummary(settings);
    reloadMonitors();
    syncing_ = false;
}

void WallpaperPage::updateStatusLine(const MonitorWallpaper &settings)
{
    int position = -1;
    for (int i = 0; i < monitorList_.size(); ++i) {
        if (monitorList_[i].key == selectedKey_) {
            position = i;
            break;
        }
    }
    if (position < 0) {
        ui_.status->setText(tr("没有选中显示器"));
        return;
    }
    const WallpaperPageMonitor &m = monitorList_[position];
    // A monitor without a name is called by its place in the list, counted from 1, which is also
    // its number on the map.
    const QString name = m.name.isEmpty() ? tr("显示器 %1").arg(position + 1) : m.name;
    QString modeText;
    switch (settings.mode) {
    case MonitorWallpaper::Off: modeText = tr("跟随 Windows"); break;
    case MonitorWallpaper::Static: modeText = tr("静态壁纸"); break;
    case MonitorWallpaper::Video: modeText = tr("动态壁纸"); break;
    default: modeText = tr("旧版纯色/渐变"); break;
    }
    const QString size = QStringLiteral("%1×%2").arg(m.geometry.width()).arg(m.geometry.height());
    // The arguments are given in one call, so a "%2" inside a monitor's name is not taken for a
    // placeholder, as it would be with one arg() after another.
    ui_.status->setText(QStringLiteral("<b>%1</b>%2<br><span style='color:#6B7280'>%3 · %4</span>")
                            .arg(name.toHtmlEscaped(), m.primary ? QStringLiteral(" ★") : QString(),
                                 size.toHtmlEscaped(), modeText));
}

void WallpaperPage::updateSummary(const MonitorWallpaper &settings)
{
    switch (settings.mode) {
    case MonitorWallpaper::Off:
        ui_.summary->setText(tr("当前屏幕：跟随 Windows 壁纸。"));
        break;
    case MonitorWallpaper::Static:
        ui_.summary->setText(tr("当前屏幕：静态壁纸，%1 张图，每 %2 分钟切换%3。")
                                 .arg(settings.collectImages().size())
                                 .arg(std::clamp(settings.interval, 1, 1440))
                                 .arg(settings.shuffle ? tr("（随机顺序）") : QString()));
        break;
    case MonitorWallpaper::Video:
        if (settings.video.isEmpty()) {
            ui_.summary->setText(tr("当前屏幕：动态壁纸（还没选视频）。"));
        } else {
            ui_.summary->setText(tr("当前屏幕：动态壁纸「%1」。").arg(QFileInfo(settings.video).fileName()));
        }
        break;
    default:
        ui_.summary->setText(tr("当前屏幕：旧版纯色/渐变（只读）。"));
        break;
    }
}

void WallpaperPage::rebuildItemList()
{
    ui_.images->clear();
    const MonitorWallpaper &settings = currentSettings();
    const QSize box(px(96), px(54));
    for (const QString &path : settings.images) {
        auto *item = new QListWidgetItem(QFileInfo(path).fileName());
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // The size can often be had without decoding the picture. Setting the scaled size before
        // read() then yields a small image directly: 1920×1080 becomes 96×54 and 1000×1000 becomes
        // 54×54 at scale 1. When the size is unknown, the picture is read whole.
        const QSize full = reader.size();
        if (full.isValid()) {
            reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
        }
        const QImage thumb = reader.read();
        // A missing or unreadable file still gets its item, without an icon, so the user can see
        // it and remove it.
        if (!thumb.isNull()) {
            item->setIcon(QIcon(QPixmap::fromImage(thumb)));
        }
        item->setData(kPathRole, path);
        item->setData(kKindRole, QStringLiteral("image"));
        item->setToolTip(QDir::toNativeSeparators(path));
        ui_.images->addItem(item);
    }
    for (const QString &folder : settings.folders) {
        // A folder that is gone is listed with 0 pictures. Otherwise the files directly in it are
        // counted, not those in subfolders.
        int count = 0;
        if (QFileInfo(folder).isDir()) {
            count = QDir(folder).entryList(wallpaperImageNameFilters(), QDir::Files).size();
        }
        // addStaticPaths stores folders with native separators too, so the path kept in the item
        // equals the stored one when onRemoveSelected compares them.
        const QString native = QDir::toNativeSeparators(folder);
        auto *item = new QListWidgetItem(QStringLiteral("%1\n(%2 张)").arg(QFileInfo(folder).fileName()).arg(count));
        item->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
        item->setData(kPathRole, native);
        item->setData(kKindRole, QStringLiteral("folder"));
        item->setToolTip(native);
        ui_.images->addItem(item);
    }
}

// changed() is sent only after a successful save. A failed one rolls nothing back: config_ keeps
// the edit, and the next save tries to write it again.
void WallpaperPage::saveConfig()
{
    QString error;
    if (config_.save(&error)) {
        emit changed();
        return;
    }
    ui_.summary->setText(tr("保存失败：%1").arg(error));
}

void WallpaperPage::onModeClicked(int mode)
{
    if (syncing_) {
        return;
    }
    // The gate is asked for video mode alone, and when none is set nothing is refused.
    const bool refused = mode == MonitorWallpaper::Video && videoModeGate_ && !videoModeGate_();
    if (!refused) {
        editableSettings().mode = mode;
        saveConfig();
    }
    // Needed after a refusal as well: the click has already checked the video button, and this
    // puts the check back on the mode still in force.
    syncControls();
}

// Choosing a monitor changes what the page shows, not the settings, so nothing is saved.
void WallpaperPage::onMonitorClicked(const QString &key)
{
    selectedKey_ = key;
    syncControls();
}

void WallpaperPage::addStaticPaths(bool folders, const QStringList &paths)
{
    // A cancelled dialog ends here, before editableSettings() could create a record and a needless
    // save could follow.
    if (paths.isEmpty()) {
        return;
    }
    MonitorWallpaper &e = editableSettings();
    QStringList &list = folders ? e.folders : e.images;
    for (const QString &path : paths) {
        // Converted before the comparison, so the same path written with other separators is not
        // added twice. The comparison is exact otherwise, including upper and lower case.
        const QString native = QDir::toNativeSeparators(path);
        if (!list.contains(native)) {
            list.append(native);
        }
    }
    e.mode = MonitorWallpaper::Static;
    saveConfig();
    syncControls();
}

// The file dialogs wait in loops of their own: the page may be rebuilt (a
// language change) or the settings centre opened anew meanwhile, and then
// what was chosen has no page to go to.
void WallpaperPage::onAddImages()
{
    const QPointer<WallpaperPage> alive(this);
    const QStringList chosen =
        dialogs_.openImages(this, tr("添加图片"), tr("图片 (*.jpg *.jpeg *.png *.bmp *.webp);;所有文件 (*.*)"));
    if (alive) {
        addStaticPaths(false, chosen);
    }
}

void WallpaperPage::onAddFolder()
{
    const QPointer<WallpaperPage> alive(this);
    const QString folder = dialogs_.openFolder(this, tr("添加图片文件夹"));
    if (alive) {
        // An empty string means no folder was chosen; wrapped in a list it would count as one
        // path, so an empty list is passed instead.
        addStaticPaths(true, folder.isEmpty() ? QStringList() : QStringList{folder});
    }
}

void WallpaperPage::onRemoveSelected()
{
    MonitorWallpaper &e = editableSettings();
    // The items stay valid through this loop because the list widget is rebuilt later, in
    // syncControls. Path and kind are therefore read here, before that call.
    for (QListWidgetItem *item : ui_.images->selectedItems()) {
        const QString path = item->data(kPathRole).toString();
        if (item->data(kKindRole).toString() == QLatin1String("folder")) {
            e.folders.removeAll(path);
        } else {
            e.images.removeAll(path);
        }
    }
    saveConfig();
    syncControls();
}

// The mode is left as it is. A monitor in static mode then has two empty lists, for which the hint
// says that the Windows wallpaper is shown.
void WallpaperPage::onClear()
{
    MonitorWallpaper &e = editableSettings();
    e.images.clear();
    e.folders.clear();
    saveConfig();
    syncControls();
}

void WallpaperPage::onIntervalChanged(int value)
{
    if (syncing_) {
        return;
    }
    editableSettings().interval = std::clamp(value, 1, 1440);
    saveConfig();
}

void WallpaperPage::onShuffleToggled(bool on)
{
    if (syncing_) {
        return;
    }
    editableSettings().shuffle = on;
    saveConfig();
}

void WallpaperPage::onApplyToAll()
{
    // A copy, not a reference: the lines below overwrite the very records that a reference could
    // point into.
    const MonitorWallpaper copy = currentSettings();
    // The default is replaced too, so a monitor that gets its first own record later starts from
    // these settings. Records of monitors not in the current list keep what they had.
    config_.defaultWallpaper = copy;
    for (const WallpaperPageMonitor &m : monitorList_) {
        config_.monitors.insert(m.key, copy);
    }
    saveConfig();
    syncControls();
}

void WallpaperPage::onChooseVideo()
{
    const QPointer<WallpaperPage> alive(this);
    const QString file = dialogs_.openVideo(this, tr("选择视频壁纸"),
                                            tr("视频文件 (*.mp4 *.m4v *.mov *.wmv *.avi);;所有文件 (*.*)"));
    // Nothing of the page may be touched before this test, as it may be gone by the time the
    // dialog returns; file is a local and can still be read.
    if (file.isEmpty() || !alive) {
        return;
    }
    MonitorWallpaper &e = editableSettings();
    e.video = QDir::toNativeSeparators(file);
    // A refused gate keeps the file, so switching to video later needs no new choice.
    e.mode = (videoModeGate_ && !videoModeGate_()) ? MonitorWallpaper::Off : MonitorWallpaper::Video;
    saveConfig();
    syncControls();
}

// The mode stays as it was, so a monitor in video mode remains there without a file, and the
// summary says that no video is chosen yet.
void WallpaperPage::onRemoveVideo()
{
    editableSettings().video.clear();
    saveConfig();
    syncControls();
}

// Reads both sliders, so one save covers a change of either or both. Dim goes from percent back to
// a fraction, 35 to 0.35, the reverse of syncControls; blur is stored as shown.
void WallpaperPage::onSliderSaveTimeout()
{
    config_.dim = ui_.dim->value() / 100.0;
    config_.blur = ui_.blur->value();
    saveConfig();
}
