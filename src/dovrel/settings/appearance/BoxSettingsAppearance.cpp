// The appearance page of the settings centre: the theme group (its online
// section lives in BoxSettingsThemes.cpp) and the box background and border
// colours, written to the settings store as they change.
#include "dovrel/settings/BoxSettingsDlg.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/theme/BoxPalettes.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/core/ui/ColorBtn.h"
#include "dovrel/settings/DeskSettingsDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Rounds to the nearest whole pixel: at a scale of 1.25, 34 becomes 42.5 and then 43.
int scaled(double scale, int value)
{
    return qRound(value * scale);
}

QLabel *makeSectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3); font-weight: 600;").arg(35).arg(38).arg(43));
    return label;
}

// Building, sliding and retranslating all take the label text from here, so it reads the same in
// each case. The last percent sign has no digit after it, so arg() leaves it in place: 33 gives
// "透明度: 33%".
QString percentText(int value)
{
    return QStringLiteral("%1: %2%").arg(BoxSettingsDlg::tr("透明度")).arg(value);
}

QString widthText(int value)
{
    return QStringLiteral("%1: %2 px").arg(BoxSettingsDlg::tr("粗细")).arg(value);
}

// A grid of swatches for `palette`, `columns` per row, the one at `selected` marked.
QList<ColorBtn *> addSwatchGrid(QVBoxLayout *layout, QWidget *parent, const QList<QColor> &palette, int columns,
                                int selected, double scale)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    QList<ColorBtn *> swatches;
    for (int i = 0; i < palette.size(); ++i) {
        const QColor &c = palette.at(i);
        auto *swatch = new ColorBtn(parent);
        // Each arg() fills the lowest-numbered marker still left, so the six calls have to follow
        // the order of %1 to %6.
        swatch->setStyleSheet(QStringLiteral("ColorBtn {background-color: rgb(%1, %2, %3);\nborder:1px solid "
                                             "rgba(0,0,0,60);\nborder-radius:%4px;\nmargin:%5px;\npadding:0;\n"
                                             "height:%6px;}")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(scaled(scale, 8))
                                  .arg(scaled(scale, 2))
                                  .arg(scaled(scale, 34)));
        // The swatch carries its palette position, which selectSwatch hands back to the click
        // slots. Palette order and swatch order must therefore stay the same.
        swatch->index = i;
        swatch->selected = i == selected;
        // Fills row by row: with 7 columns, swatch 9 goes to row 1, column 2, both counted from 0.
        grid->addWidget(swatch, i / columns, i % columns);
        swatches << swatch;
    }
    layout->addLayout(grid);
    return swatches;
}

QSlider *makeSlider(QWidget *parent, int maximum, int interval, int value)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    // The range has to come before the value, because a slider clamps to its current range: 100
    // would become 99 under Qt's default maximum. Callers connect valueChanged only after this
    // returns, so setting the stored value here does not write it back.
    slider->setRange(0, maximum);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(interval);
    slider->setValue(value);
    return slider;
}

void addSliderRow(QVBoxLayout *layout, QLabel *label, QSlider *slider, double scale)
{
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setMinimumWidth(scaled(scale, 92));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(scaled(scale, 10));
    row->addWidget(label);
    // The stretch of 1 gives the slider the width left over, while the label's minimum width keeps
    // sliders lined up as the numbers gain or lose a digit.
    row->addWidget(slider, 1);
    layout->addLayout(row);
}

// Marks the clicked swatch of `swatches`; its index, or -1 for another sender.
int selectSwatch(const QList<ColorBtn *> &swatches, QObject *sender)
{
    // sender() is null when a slot is called directly rather than through a signal; the cast then
    // gives null too and the caller gets -1.
    auto *clicked = qobject_cast<ColorBtn *>(sender);
    if (!clicked || !swatches.contains(clicked)) {
        return -1;
    }
    for (ColorBtn *swatch : swatches) {
        const bool selected = swatch == clicked;
        // Repaints just the swatches whose mark changes: going from 2 to 4 updates those two and
        // leaves the rest alone.
        if (swatch->selected != selected) {
            swatch->selected = selected;
            swatch->update();
        }
    }
    return clicked->index;
}

} // namespace

// Creates each group box before the section inside it, since the section builders use themeGroup
// and colorGroup as the parent of their widgets.
void BoxSettingsDlg::BuildAppearancePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    themeGroup = new QGroupBox(tr("主题"), page);
    auto *themeLayout = new QVBoxLayout(themeGroup);
    BuildOnlineThemeSection(themeLayout);
    layout->addWidget(themeGroup);

    colorGroup = new QGroupBox(tr("背景色与外框"), page);
    auto *colorLayout = new QVBoxLayout(colorGroup);
    colorLayout->setSpacing(scaled(scale, 8));
    BuildBackgroundColorSection(colorLayout);
    auto *separator = new QWidget(colorGroup);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4);").arg(0).arg(0).arg(0).arg(26));
    colorLayout->addWidget(separator);
    BuildBorderSection(colorLayout);
    layout->addWidget(colorGroup);
    layout->addStretch(1);

    auto *area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    // The page was created without a parent; the scroll area takes ownership of it here.
    area->setWidget(page);
    appearanceNavItem = addNavPage(area, tr("界面外观"), 1, kNavIconAppearance);
}

void BoxSettingsDlg::BuildBackgroundColorSection(QVBoxLayout *layout)
{
    backgroundTitle = makeSectionTitle(tr("背景色"), colorGroup);
    layout->addWidget(backgroundTitle);

    CDataConfig *config = dataConfig();
    const BoxColor stored = config->GetBoxColor();
    backgroundIndex = stored.index;
    // With no stored choice, the swatch that matches the theme's box colour is marked. The index
    // found here reaches the store only with the next SaveBoxColor, which a move of the
    // transparency slider also triggers.
    if (!config->HasBoxColorIndex()) {
        const QColor themeColour = ThemeManager::instance().theme().box.color.toRgb();
        // QColor equality also compares alpha and colour model, so the colour is rebuilt from its
        // three channels as opaque RGB. A half-transparent theme colour can then still match its
        // opaque palette entry.
        const QColor opaque(themeColour.red(), themeColour.green(), themeColour.blue());
        // indexOf gives -1 for a colour outside the palette, and max turns that into the first
        // swatch.
        backgroundIndex = std::max(0, static_cast<int>(backgroundPalette().indexOf(opaque)));
    }
    backgroundSwatches = addSwatchGrid(layout, colorGroup, backgroundPalette(), 7, backgroundIndex, scale);
    for (ColorBtn *swatch : backgroundSwatches) {
        connect(swatch, &QPushButton::clicked, this, &BoxSettingsDlg::OnBackgroundSwatchClicked);
    }

    backgroundTransLabel = new QLabel(percentText(stored.trans), colorGroup);
    backgroundTransSlider = makeSlider(colorGroup, 100, 5, stored.trans);
    connect(backgroundTransSlider, &QSlider::valueChanged, this, &BoxSettingsDlg::OnBackgroundTransChanged);
    addSliderRow(layout, backgroundTransLabel, backgroundTransSlider, scale);
}

void BoxSettingsDlg::BuildBorderSection(QVBoxLayout *layout)
{
    borderTitle = makeSectionTitle(tr("外框"), colorGroup);
    layout->addWidget(borderTitle);

    // Starting values for the read below: a field that GetBoxBorder does not write stays at black,
    // 1 px or 33.
    BoxBorder border;
    border.color = QColor(0, 0, 0);
    border.width = 1;
    border.trans = 33;
    dataConfig()->GetBoxBorder(border);
    const QColor colour = border.color.isValid() ? border.color : QColor(0, 0, 0);
    // Taken by reference on purpose: a stored colour outside the palette is put into the list
    // itself. SaveBoxBorder later looks borderIndex up through borderPalette() again, so a change
    // to a local copy would shift every index by one.
    QList<QColor> &palette = borderPalette();
    borderIndex = palette.indexOf(colour);
    if (borderIndex < 0) {
        palette.prepend(colour);
        borderIndex = 0;
    }
    borderSwatches = addSwatchGrid(layout, colorGroup, palette, 8, borderIndex, scale);
    for (ColorBtn *swatch : borderSwatches) {
        connect(swatch, &QPushButton::clicked, this, &BoxSettingsDlg::OnBorderSwatchClicked);
    }

    borderWidthLabel = new QLabel(widthText(border.width), colorGroup);
    borderWidthSlider = makeSlider(colorGroup, 10, 1, border.width);
    borderWidthSlider->setSingleStep(1);
    // Qt's default page step of 10 would jump across the whole 0 to 10 range at once.
    borderWidthSlider->setPageStep(1);
    connect(borderWidthSlider, &QSlider::valueChanged, this, &BoxSettingsDlg::OnBorderWidthChanged);
    addSliderRow(layout, borderWidthLabel, borderWidthSlider, scale);

    borderTransLabel = new QLabel(percentText(border.trans), colorGroup);
    borderTransSlider = makeSlider(colorGroup, 100, 5, border.trans);
    connect(borderTransSlider, &QSlider::valueChanged, this, &BoxSettingsDlg::OnBorderTransChanged);
    addSliderRow(layout, borderTransLabel, borderTransSlider, scale);
}

// Relies on sender(), so it works only as a slot of the swatches. Clicking the swatch already
// marked saves the same choice again.
void BoxSettingsDlg::OnBackgroundSwatchClicked()
{
    const int index = selectSwatch(backgroundSwatches, sender());
    if (index >= 0) {
        backgroundIndex = index;
        SaveBoxColor();
    }
}

// Sliders track by default, so dragging runs this for each value reported on the way, not just on
// release.
void BoxSettingsDlg::OnBackgroundTransChanged(int value)
{
    backgroundTransLabel->setText(percentText(value));
    SaveBoxColor();
}

// Writes transparency and index together, whichever of them changed, so the stored pair matches
// the page. The background section must have been built, as the slider is read without a check.
void BoxSettingsDlg::SaveBoxColor()
{
    CDataConfig *config = dataConfig();
    config->setValue(QStringLiteral("box/color-trans"), backgroundTransSlider->value());
    config->setValue(QStringLiteral("box/color-index"), backgroundIndex);
    config->sync();
    // Emitted after both values are written, so a listener that reads the store again finds the
    // new pair.
    emit config->envBoxColorChanged();
}

void BoxSettingsDlg::OnBorderSwatchClicked()
{
    const int index = selectSwatch(borderSwatches, sender());
    if (index >= 0) {
        borderIndex = index;
        SaveBoxBorder();
    }
}

void BoxSettingsDlg::OnBorderWidthChanged(int value)
{
    borderWidthLabel->setText(widthText(value));
    SaveBoxBorder();
}

void BoxSettingsDlg::OnBorderTransChanged(int value)
{
    borderTransLabel->setText(percentText(value));
    SaveBoxBorder();
}

// Gathers colour, width and transparency from the page and hands them over as one border, so
// changing one control also stores the current state of the other two.
void BoxSettingsDlg::SaveBoxBorder()
{
    const QList<QColor> &palette = borderPalette();
    // Keeps at() within bounds; with an index outside the palette nothing is saved.
    if (borderIndex < 0 || borderIndex >= palette.size()) {
        return;
    }
    BoxBorder border;
    border.color = palette.at(borderIndex);
    // Without a slider, the width and the transparency below fall back to the same 1 and 33 that
    // BuildBorderSection starts from.
    border.width = borderWidthSlider ? borderWidthSlider->value() : 1;
    border.trans = borderTransSlider ? borderTransSlider->value() : 33;
    dataConfig()->SetBoxBorder(border);
}

// Can run before the page is built, hence the null checks. Numbers come from the sliders rather
// than the store, and only texts are set, so no valueChanged fires and nothing is saved.
void BoxSettingsDlg::retranslateAppearancePage()
{
    if (colorGroup) {
        colorGroup->setTitle(tr("背景色与外框"));
    }
    if (backgroundTitle) {
        backgroundTitle->setText(tr("背景色"));
    }
    if (borderTitle) {
        borderTitle->setText(tr("外框"));
    }
    if (backgroundTransLabel && backgroundTransSlider) {
        backgroundTransLabel->setText(percentText(backgroundTransSlider->value()));
    }
    if (borderWidthLabel && borderWidthSlider) {
        borderWidthLabel->setText(widthText(borderWidthSlider->value()));
    }
    if (borderTransLabel && borderTransSlider) {
        borderTransLabel->setText(percentText(borderTransSlider->value()));
    }
    if (themeGroup) {
        themeGroup->setTitle(tr("主题"));
    }
    retranslateThemeSection();
}
