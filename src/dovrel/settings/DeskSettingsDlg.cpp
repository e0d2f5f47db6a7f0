/*
 * Joins finished pages to the settings window and keeps their texts in the current language. The
 * constructor settles the scale, connects to the configuration object and reads the stored
 * language; after that the save signal writes the language value back, and the language signal
 * sets the texts of rows and pages again. addNavPage works only once the page stack and the
 * navigation list have been set, as both start out null.
 */
#include "dovrel/settings/DeskSettingsDlg.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/settings/BoxSettingsDlg.h"
#include "dovrel/settings/system/OsConfig.h"

#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

// The page is made without a parent, so it belongs to the caller until a container takes it. The
// title starts empty; `heading` hands out the label, which lives as long as the page, so that the
// caller can set its text.
QWidget *settingsStandInPage(double scale, QLabel **heading)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(page);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setStyleSheet(QStringLiteral("QLabel#pageTitle { font-size: %1px; font-weight: bold; color: #1F2329; }")
                             .arg(qRound(18 * scale)));
    // The same room above the title as a section's title has, so it stands
    // level with the first navigation row.
    layout->addSpacing(qRound(16 * scale));
    layout->addWidget(title);
    layout->addStretch();
    if (heading) {
        *heading = title;
    }
    return page;
}

DeskSettingsDlg::DeskSettingsDlg(QObject *parent)
    : QObject(parent)
    , osConfig_(std::make_unique<dovrel::OsConfig>())
{
    if (auto *window = qobject_cast<BoxSettingsDlg *>(parent)) {
        scale_ = window->scale;
    }
    // Written as a negation so that NaN is replaced too; `scale_ <= 0` would let it through.
    if (!(scale_ > 0)) {
        scale_ = ScreenList::instance().primaryScale();
    }
    CDataConfig *config = dataConfig();
    connect(config, &CDataConfig::envSaveConfig, this, &DeskSettingsDlg::saveDisplayLanguage);
    connect(config, &CDataConfig::envChangeLanguage, this, &DeskSettingsDlg::retranslate);
    displayLanguage_ = config->value(QStringLiteral("settings/display_lan"), 0).toInt();
}

// Defaulted here because the header only declares OsConfig, and the unique_ptr needs the complete
// type to delete it.
DeskSettingsDlg::~DeskSettingsDlg() = default;

QListWidgetItem *DeskSettingsDlg::addNavPage(QWidget *page, const QString &title, int iconId)
{
    // Tested before anything is made: on null nothing has been added and the page still belongs to
    // the caller.
    if (!page || !pageStack_ || !navList_) {
        return nullptr;
    }
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The second selector reaches the page itself, which sits two levels down: scroll area,
    // viewport, page.
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                       "QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(page);
    if (QLayout *layout = page->layout()) {
        QMargins margins = layout->contentsMargins();
        margins.setTop(0);
        layout->setContentsMargins(margins);
    }
    pageStack_->addWidget(area);
    // Constructing the item with the list appends it there. Page and row are added in the same
    // call, which keeps their indexes in step as long as nothing is added to only one side.
    auto *item = new QListWidgetItem(title, navList_);
    item->setIcon(iconGlyphPixmap(iconId, scale_, 16, QColor(0x5A, 0x60, 0x6A)));
    return item;
}

void DeskSettingsDlg::refreshUpdateSection()
{
    refreshUpdateCard();
}

void DeskSettingsDlg::refreshAboutNavBadge()
{
    refreshUpdateDot();
}

void DeskSettingsDlg::saveDisplayLanguage()
{
    CDataConfig *config = dataConfig();
    config->setValue(QStringLiteral("settings/display_lan"), displayLanguage_);
    config->sync();
}

void DeskSettingsDlg::retranslate()
{
    // QT_TR_NOOP only marks the titles for extraction; tr() in the loop looks them up, so each
    // call gets the language then in effect. Rows not built yet are null and are skipped.
    const struct {
        QListWidgetItem *row;
        QLabel *heading;
        const char *title;
    } pages[] = {{generalRow_, nullptr, QT_TR_NOOP("基本设置")},
                 {saverRow_, nullptr, QT_TR_NOOP("屏保")},
                 {systemRow_, nullptr, QT_TR_NOOP("系统设置")},
                 {aboutRow_, nullptr, QT_TR_NOOP("关于")}};
    for (const auto &page : pages) {
        if (page.row) {
            page.row->setText(tr(page.title));
        }
        if (page.heading) {
            page.heading->setText(tr(page.title));
        }
    }
    retranslateGeneralPage();
    refreshServiceRow();
    fillAboutCardTexts();
    refreshUpdateCard();
    retranslateSaverPage();
}
