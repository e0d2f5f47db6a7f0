/*
 * Builds the update prompt in code and keeps the user's choice for the caller to read after exec.
 * The constructor puts the icon and texts above a row of answer buttons. Each of these leads to
 * choose, which stores the answer and ends the dialog, while the expander leads to toggleNotes,
 * which leaves it open. expander_ and notes_ stay null when there are no notes, so code using them
 * must allow for that or run only from the expander.
 */
#include "updater/dialogs/UpdatePromptDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace updater {

namespace {

QString trPrompt(const char *text)
{
    return QCoreApplication::translate("UpdatePromptDialog", text);
}

} // namespace

UpdatePromptDialog::UpdatePromptDialog(const QString &version, const QString &notes, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(trPrompt("检查更新"));
    auto *icon = new QLabel;
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    auto *instruction = new QLabel(trPrompt("发现新版本 %1").arg(version));
    QFont big = instruction->font();
    // Scaled from the current font, so it follows the desktop's setting: 10 pt becomes 12.5 pt.
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    instruction->setFont(big);
    auto *content = new QLabel(trPrompt("更新会下载到本地，校验通过后自动安装。"));
    content->setWordWrap(true);
    content->setMinimumWidth(360);

    auto *text = new QVBoxLayout;
    text->addWidget(instruction);
    text->addWidget(content);
    if (!notes.isEmpty()) {
        expander_ = new QPushButton(trPrompt("查看更新内容"));
        expander_->setFlat(true);
        expander_->setObjectName(QStringLiteral("notesExpander"));
        notes_ = new QTextBrowser;
        // Set as plain text, so markup in the notes is shown literally and not interpreted.
        notes_->setPlainText(notes);
        notes_->setVisible(false);
        connect(expander_, &QPushButton::clicked, this, [this] { toggleNotes(); });
        text->addWidget(expander_, 0, Qt::AlignLeft);
        text->addWidget(notes_);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);

    const std::pair<PromptAnswer, const char *> answers[] = {
        {PromptAnswer::UpdateNow, QT_TRANSLATE_NOOP("UpdatePromptDialog", "立即更新")},
        {PromptAnswer::SkipVersion, QT_TRANSLATE_NOOP("UpdatePromptDialog", "跳过此版本")},
        {PromptAnswer::Later, QT_TRANSLATE_NOOP("UpdatePromptDialog", "稍后")},
    };
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (const auto &a : answers) {
        QPushButton *button = new QPushButton(trPrompt(a.second));
        // The answer's numeric value is the index, so the PromptAnswer values used here must stay
        // within 0 to 2.
        buttons_[int(a.first)] = button;
        // Copied for the lambda, which runs long after the loop variable and the local array are
        // gone.
        const PromptAnswer answer = a.first;
        connect(button, &QPushButton::clicked, this, [this, answer] { choose(answer); });
        row->addWidget(button);
    }
    // Makes Enter choose the update when no other button has the focus.
    buttons_[int(PromptAnswer::UpdateNow)]->setDefault(true);
    buttons_[int(PromptAnswer::UpdateNow)]->setFocus();

    // Installing the layout on the dialog makes it the parent of the widgets created above, which
    // then go away with it.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);
    // Ties the window to its size hint, so it grows and shrinks as the notes open and close; the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton *UpdatePromptDialog::button(PromptAnswer answer) const
{
    return buttons_[int(answer)];
}

bool UpdatePromptDialog::notesShown() const
{
    // isHidden tells the notes' own state. isVisible would also be false whenever the dialog
    // itself is not on screen.
    return notes_ && !notes_->isHidden();
}

void UpdatePromptDialog::choose(PromptAnswer answer)
{
    // Stored before done, which ends exec. The result code only tells "update now" from the rest;
    // skip and later differ in answer_ alone.
    answer_ = answer;
    done(answer == PromptAnswer::UpdateNow ? QDialog::Accepted : QDialog::Rejected);
}

void UpdatePromptDialog::toggleNotes()
{
    // notes_ is not null here: the one connection to this method is made where the notes are
    // created.
    const bool show = notes_->isHidden();
    notes_->setVisible(show);
    expander_->setText(show ? trPrompt("收起更新内容") : trPrompt("查看更新内容"));
}

} // namespace updater
