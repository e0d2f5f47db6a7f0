// The about page: one centred card with the program's icon, name, version,
// description, the update section (DeskSettingsUpdate.cpp), links and a
// legal line.
#include "dovrel/settings/DeskSettingsDlg.h"

#include "dovrel/shell/update/UpdateClient.h"
#include "dovrel/settings/SettingsHelpers.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Kept out of translation: fillAboutCardTexts compares the translated program name with this one
// to decide whether to show both.
const char *const kLatinName = "Dovrel";
const char *const kHomeUrl = "https://dovrel.app/";
const char *const kTermsUrl = "https://dovrel.app/terms";
const char *const kPrivacyUrl = "https://dovrel.app/privacy";

// The two stretches share the spare width equally, so the widget sits in the middle. The row is
// returned without a parent layout; the caller has to add it to one, which then owns it.
QHBoxLayout *centredRow(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

// The caption is escaped because it comes from a translation and may hold "&" or "<". The address
// goes into the href attribute as it stands, so it must not contain a quotation mark; the callers
// pass the constants above. Both values are filled in by one arg call, so a "%2" inside the
// address would not be taken for the caption's place.
QString linkHtml(const QString &url, const QString &caption)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:#2F7DDA; text-decoration:none;\">%2</a>")
        .arg(url, caption.toHtmlEscaped());
}

// Returns the label without text; fillAboutCardTexts sets it later. Rich text is set explicitly so
// that QLabel does not have to guess the format from the content.
QLabel *linkLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    // Qt opens a clicked link itself, so no linkActivated handler is connected.
    label->setOpenExternalLinks(true);
    return label;
}

} // namespace

// Creates the widgets first and fills them afterwards: fillAboutCardTexts sets the wording,
// refreshUpdateCard sets the update section from the stored results of the last check. Both skip
// members that are still null, so calling them before the widgets exist would leave the card
// blank.
void DeskSettingsDlg::buildAboutPage()
{
    // Converts design sizes to window pixels, rounding halves up: at a scale of 1.25, px(14) is
    // 17.5 and becomes 18, while px(9) is 11.25 and becomes 11.
    const auto px = [this](int n) { return int(std::round(n * scale_)); };
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    aboutCard = new QFrame(page);
    aboutCard->setObjectName(QStringLiteral("card"));
    aboutCard->setMaximumWidth(px(560));
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addStretch();
    // Stretch factor 1 against 0 lets the card take the width first, up to its maximum of 560
    // scaled units. What is left over goes to the stretches on both sides and centres it.
    middle->addWidget(aboutCard, 1);
    middle->addStretch();
    pageLayout->addStretch();
    pageLayout->addLayout(middle);
    pageLayout->addStretch();

    auto *card = new QVBoxLayout(aboutCard);
    card->setContentsMargins(px(24), px(24), px(24), px(20));
    card->setSpacing(0);

    aboutIconLabel = new QLabel(aboutCard);
    aboutIconLabel->setFixedSize(px(88), px(88));
    aboutIconLabel->setAlignment(Qt::AlignCenter);
    aboutIconLabel->setStyleSheet(QStringLiteral("background: rgba(47,125,218,16); border-radius: %1px;").arg(px(22)));
    {
        double ratio = aboutIconLabel->devicePixelRatioF();
        // Written as a negation so that NaN is caught as well as zero and negative ratios.
        if (!(ratio > 0)) {
            ratio = 1;
        }
        // The side is counted in device pixels to keep the icon sharp: with a scale of 1 and a
        // ratio of 1.5 it is 108, which the label then shows as 72.
        const int side = int(std::round(px(72) * ratio));
        QPixmap icon = QIcon(QStringLiteral(":/dovrel/resource/ico/main.png")).pixmap(side, side);
        // If the resource cannot be loaded the label keeps its tinted tile without a picture.
        if (!icon.isNull()) {
            // QIcon may hand back a smaller picture than asked for, so it is brought to the wanted
            // side here. The ratio is set after that, so that the scaling works in plain device
            // pixels.
            icon = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            icon.setDevicePixelRatio(ratio);
            aboutIconLabel->setPixmap(icon);
        }
    }
    card->addLayout(centredRow(aboutIconLabel));

    card->addSpacing(px(12));
    aboutTitleLabel = new QLabel(aboutCard);
    aboutTitleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = enlargedFont(aboutTitleLabel->font(), 9, px(12));
    titleFont.setWeight(QFont::Bold);
    aboutTitleLabel->setFont(titleFont);
    aboutTitleLabel->setStyleSheet(QStringLiteral("color:#111827;"));
    card->addWidget(aboutTitleLabel);

    card->addSpacing(px(8));
    aboutVersionLabel = new QLabel(aboutCard);
    aboutVersionLabel->setAlignment(Qt::AlignCenter);
    aboutVersionLabel->setStyleSheet(
        QStringLiteral("background:#F2F4F7; color:#475467; border-radius:%1px; padding:%2px %3px;")
            .arg(px(9))
            .arg(px(3))
            .arg(px(14)));
    card->addLayout(centredRow(aboutVersionLabel));

    card->addSpacing(px(12));
    aboutDescriptionLabel = new QLabel(aboutCard);
    aboutDescriptionLabel->setAlignment(Qt::AlignCenter);
    aboutDescriptionLabel->setWordWrap(true);
    // Together with the minimum below this keeps the line length between 320 and 420 scaled units,
    // which is 480 to 630 pixels at a scale of 1.5.
    aboutDescriptionLabel->setMaximumWidth(px(420));
    // Between stretches a wrapping label would otherwise take its narrowest width.
    aboutDescriptionLabel->setMinimumWidth(px(320));
    aboutDescriptionLabel->setStyleSheet(QStringLiteral("color:#4B5563;"));
    aboutDescriptionLabel->setFont(enlargedFont(aboutDescriptionLabel->font(), 1, 1));
    card->addLayout(centredRow(aboutDescriptionLabel));

    card->addSpacing(px(16));
    auto *line = new QFrame(aboutCard);
    line->setFixedHeight(px(1));
    line->setStyleSheet(QStringLiteral("background:#E8EAEE; border:none;"));
    card->addWidget(line);
    card->addSpacing(px(16));

    // The offered update's buttons sit on a row of their own above the
    // lasting ones, so that long button texts never share one line.
    const auto newRow = [&px] {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(8));
        return row;
    };
    auto *offerRow = newRow();
    auto *buttons = newRow();
    // Shows the translation but hands keepText the untranslated source text. The callers wrap
    // their literals in QT_TR_NOOP because the translation tools cannot find a text that reaches
    // tr through a variable.
    const auto newButton = [this](const char *text) {
        auto *button = new QPushButton(tr(text), aboutCard);
        keepText(button, text);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    checkUpdateButton = newButton(QT_TR_NOOP("检查更新"));
    installUpdateButton = newButton(QT_TR_NOOP("立即更新"));
    // An explicit hide also keeps the button hidden when the page is shown. refreshUpdateCard
    // shows it once a new version is stored.
    installUpdateButton->hide();
    ignoreUpdateButton = newButton(QT_TR_NOOP("忽略此版本"));
    ignoreUpdateButton->hide();
    ignoreUpdateButton->setToolTip(tr("不再提示这个版本；等清单里出了新版本会重新提醒"));
    keepText(ignoreUpdateButton, QT_TR_NOOP("不再提示这个版本；等清单里出了新版本会重新提醒"), 2);
    historyButton = newButton(QT_TR_NOOP("更新历史"));
    // Each entry pairs a row with its two buttons. Hidden buttons take no room between the
    // stretches, so when the install button is hidden and the ignore button stays, the latter is
    // centred alone.
    for (const auto &row : {std::make_pair(offerRow, std::make_pair(installUpdateButton, ignoreUpdateButton)),
                            std::make_pair(buttons, std::make_pair(checkUpdateButton, historyButton))}) {
        row.first->addStretch();
        row.first->addWidget(row.second.first);
        row.first->addWidget(row.second.second);
        row.first->addStretch();
    }
    auto *buttonRows = new QVBoxLayout;
    buttonRows->setContentsMargins(0, 0, 0, 0);
    buttonRows->setSpacing(px(8)); // only between rows that show a button
    buttonRows->addLayout(offerRow);
    buttonRows->addLayout(buttons);
    card->addLayout(buttonRows);
    connect(checkUpdateButton, &QPushButton::clicked, this, &DeskSettingsDlg::onCheckUpdateClicked);
    connect(installUpdateButton, &QPushButton::clicked, this, [this] { onUpdateInstallClicked(); });
    connect(ignoreUpdateButton, &QPushButton::clicked, this, &DeskSettingsDlg::onUpdateIgnoreClicked);
    connect(historyButton, &QPushButton::clicked, this, &DeskSettingsDlg::onUpdateHistoryClicked);

    card->addSpacing(px(10));
    updateStatusLabel = new QLabel(aboutCard);
    updateStatusLabel->setObjectName(QStringLiteral("label_updateStatus"));
    updateStatusLabel->setAlignment(Qt::AlignCenter);
    updateStatusLabel->setWordWrap(true);
    updateStatusLabel->setMaximumWidth(px(440));
    updateStatusLabel->setMinimumWidth(px(320));
    updateStatusLabel->setStyleSheet(QStringLiteral("color:#6B7280;"));
    card->addLayout(centredRow(updateStatusLabel));

    card->addSpacing(px(14));
    aboutLinkLabel = linkLabel(aboutCard);
    card->addWidget(aboutLinkLabel);
    card->addSpacing(px(8));
    aboutPolicyLabel = linkLabel(aboutCard);
    card->addWidget(aboutPolicyLabel);
    card->addSpacing(px(8));
    aboutLegalLabel = new QLabel(aboutCard);
    aboutLegalLabel->setAlignment(Qt::AlignCenter);
    aboutLegalLabel->setStyleSheet(QStringLiteral("color:#9CA3AF;"));
    card->addWidget(aboutLegalLabel);

    fillAboutCardTexts();
    refreshUpdateCard();
    aboutRow_ = addNavPage(page, tr("关于"), kNavIconAbout);
    // refreshUpdateDot needs the row that addNavPage has just returned. The call made from inside
    // refreshUpdateCard came before that, so the dot is brought up to date once more.
    if (aboutRow_) {
        refreshUpdateDot();
    }
}

// Sets texts and nothing else, and skips labels that do not exist yet, so it can be repeated at
// any time. The buttons are not covered here; their source texts went to keepText when they were
// made.
void DeskSettingsDlg::fillAboutCardTexts()
{
    if (aboutTitleLabel) {
        const QString name = QCoreApplication::translate("GlobalStrings", "Dovrel");
        const QString latin = QLatin1String(kLatinName);
        // The Latin name is added in brackets when the translation differs from it: a translated
        // name "Abc" gives "Abc (Dovrel)", while "DOVREL" is shown alone because case is ignored.
        aboutTitleLabel->setText(name.compare(latin, Qt::CaseInsensitive) != 0
                                     ? QStringLiteral("%1 (%2)").arg(name, latin)
                                     : name);
    }
    if (aboutVersionLabel) {
        aboutVersionLabel->setText(tr("版本 %1").arg(buildVersion()));
    }
    if (aboutDescriptionLabel) {
        aboutDescriptionLabel->setText(tr("让 Windows 桌面更整洁、更高效的桌面整理工具。"));
    }
    if (aboutLegalLabel) {
        aboutLegalLabel->setText(tr("© Dovrel 开发者。保留所有权利。"));
    }
    if (aboutLinkLabel) {
        aboutLinkLabel->setText(linkHtml(QLatin1String(kHomeUrl), tr("官方网站")));
    }
    if (aboutPolicyLabel) {
        // Both links share one label, and the dot between them has a grey span of its own so that
        // it does not look like part of a link.
        aboutPolicyLabel->setText(linkHtml(QLatin1String(kTermsUrl), tr("用户协议")) +
                                  QStringLiteral("<span style=\"color:#9CA3AF;\"> · </span>") +
                                  linkHtml(QLatin1String(kPrivacyUrl), tr("隐私政策")));
    }
}
