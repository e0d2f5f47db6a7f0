#include "dovrel/settings/hosted/FileTypesPage.h"

#include "dovrel/items/filetypes/FileClassify.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

FileTypesPage::FileTypesPage(QWidget *parent, double scale) : QWidget(parent), scale_(scale) {}

void FileTypesPage::buildUi()
{
    if (title_) {
        return;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(qRound(8 * scale_));
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(title_);
    groups_ = new QListWidget(this);
    groups_->setObjectName(QStringLiteral("fileTypeGroups"));
    layout->addWidget(groups_, 1);
    retranslate();
}

void FileTypesPage::reload()
{
    ++reloads_;
    if (!groups_) {
        return;
    }
    groups_->clear();
    const FileClassify &classify = FileClassify::instance();
    for (const FileTypeGroup &group : classify.GroupOrder()) {
        QStringList extensions;
        for (const FileTypeItem &item : classify.items()) {
            if (item.type == group.id) {
                extensions << QLatin1Char('.') + item.ext;
            }
        }
        groups_->addItem(group.name + QStringLiteral(": ") + extensions.join(QLatin1Char(' ')));
    }
}

void FileTypesPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void FileTypesPage::retranslate()
{
    if (title_) {
        title_->setText(tr("类型编辑"));
    }
}
