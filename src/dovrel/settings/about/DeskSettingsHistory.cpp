// The update history dialog of the about page: every version with its date
// and notes, the running one and the newer ones marked.
#include "dovrel/settings/DeskSettingsDlg.h"

#include "dovrel/shell/update/UpdateClient.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "dovrel/settings/DialogDragFilter.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/SettingsStyle.h"
#include "dovrel/settings/WrapLabel.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Makes the dialog as tall as its cards need, at most `maxHeight` (beyond it
// the list scrolls), at its width. Worked out from the size hints: the
// dialog is not shown yet, so its panes have no sizes of their own.
void fitHistoryDialog(QDialog &dialog, QFrame *panel, QScrollArea *area, int maxHeight)
{
    QWidget *content = area->widget();
    // Without these layouts there are no margins to calculate with, so the dialog keeps the size
    // it was given before.
    if (!content || !dialog.layout() || !panel->layout()) {
        return;
    }
    // Applies the style sheets to the dialog and its children now, since their fonts, borders and
    // padding decide the sizes read below.
    dialog.ensurePolished();
    const QMargins outer = dialog.layout()->contentsMargins();
    // The list's width is what remains of the dialog's: at scale 1 with a 12 pixel outer margin, a
    // 1 pixel panel border and 24 pixel inner margins, 560 - 24 - 2 - 48 leaves 486.
    const QMargins inner = panel->layout()->contentsMargins();
    // The area has no frame; the panel has its border.
    const int width = dialog.width() - outer.left() - outer.right() - 2 * panel->frameWidth() - inner.left() -
                      inner.right();
    // The cards hold wrapping labels, so their height depends on the width; the plain size hint
    // would not be measured at the width the list really gets.
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // Fixing the area at its full content height makes the dialog's own height calculation count
    // the whole list; a scroll area would otherwise report a hint of its own choosing. The lower
    // bound of 1 covers content that reports zero or a negative height.
    area->setFixedHeight(std::max(1, needed));
    const int wanted =
        dialog.hasHeightForWidth() ? dialog.heightForWidth(dialog.width()) : dialog.sizeHint().height();
    // Releases the fixed height again, so that the layout may shrink the area and let it scroll
    // when the dialog is capped. With a maximum of 560, a wanted height of 900 becomes 560 and one
    // of 300 stays 300.
    area->setMinimumHeight(0);
    area->setMaximumHeight(QWIDGETSIZE_MAX);
    dialog.resize(dialog.width(), std::min(maxHeight, wanted));
}

} // namespace

// The heading gets a "v" in front, so the title must come without one; it may already carry a mark
// such as the one for the running version. The card belongs to `parent`, but the caller still has
// to put it into a layout.
QWidget *DeskSettingsDlg::buildHistoryEntryCard(const QString &title, const QString &date, const QString &notes,
                                                QWidget *parent)
{
    const auto px = [this](int n) { return int(std::round(n * scale_)); };
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("card"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(px(18), px(14), px(18), px(14));
    layout->setSpacing(px(8));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(QStringLiteral("v") + title, card);
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
    name->setStyleSheet(QStringLiteral("color:#111827;"));
    header->addWidget(name);
    header->addStretch();
    // An entry without a date gets no label at all, leaving the version alone in the header.
    if (!date.isEmpty()) {
        auto *when = new QLabel(date, card);
        when->setStyleSheet(QStringLiteral("color:#98A2B3;"));
        header->addWidget(when);
    }
    layout->addLayout(header);
    const QString trimmed = notes.trimmed();
    // Notes made of nothing but white space count as missing and get the placeholder text.
    // WrapLabel reserves the full wrapped height, so long notes are not cut off when the list is
    // laid out.
    auto *text = new WrapLabel(trimmed.isEmpty() ? tr("暂无更新说明") : trimmed, card);
    text->setObjectName(QStringLiteral("historyNotes"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(QStringLiteral("color:#4B5563;"));
    layout->addWidget(text);
    return card;
}

// Builds the dialog with an empty list, loads the entries, fills in the cards, fits the height and
// then waits in runDialog until the dialog is closed.
void DeskSettingsDlg::onUpdateHistoryClicked()
{
    const auto px = [this](int n) { return int(std::round(n * scale_)); };
    QWidget *owner = dialogParent();
    // A child of the settings centre: a centre opened anew while it waits
    // takes it along.
    platform::LoopWindow<QDialog> owned(owner, Qt::Dialog | Qt::FramelessWindowHint);
    QDialog &dialog = *owned.get();
    dialog.setObjectName(QStringLiteral("updateHistoryDialog"));
    // The margin around the rounded panel is see-through only where a
    // compositing manager blends it with what lies beneath; without one it
    // would be painted black, so the panel is the whole window, square.
    const bool composite = windowsComposite();
    const int margin = composite ? px(12) : 0;
    if (composite) {
        dialog.setAttribute(Qt::WA_TranslucentBackground);
    }
    dialog.setWindowTitle(tr("更新历史"));
    if (owner) {
        // A window does not take over its parent's font by itself, and the title's larger font is
        // derived from the one set here.
        dialog.setFont(owner->font());
    }
    const int maxSide = px(560);
    // The width is final from here on and fitHistoryDialog measures with it; the height is a
    // placeholder that it replaces.
    dialog.resize(maxSide, maxSide);
    auto *outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(0);
    auto *panel = new QFrame(&dialog);
    panel->setObjectName(QStringLiteral("historyPanel"));
    // The rule names the panel because QLabel is a QFrame too: a bare QFrame selector would draw
    // the border and background around the labels inside.
    panel->setStyleSheet(
        QStringLiteral("QFrame#historyPanel { background:#FFFFFF; border:1px solid #E0E3E8; border-radius:%1px; }")
            .arg(composite ? px(12) : 0));
    outer->addWidget(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(px(24), px(20), px(24), px(18));
    layout->setSpacing(px(12));

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(px(8));
    auto *title = new QLabel(tr("更新历史"), panel);
    title->setObjectName(QStringLiteral("historyTitle"));
    QFont titleFont = enlargedFont(title->font(), 4, px(6));
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color:#111827;"));
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    auto *close = new QPushButton(panel);
    close->setObjectName(QStringLiteral("titleClose"));
    close->setFixedSize(px(30), px(26));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFont(iconFont(scale_, 12));
    close->setText(iconButtonText(0));
    close->setToolTip(tr("关闭"));
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    platform::markTitleBandButton(close);
    titleRow->addWidget(close, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(titleRow);

    const QString running = buildVersion();
    auto *versionLine = new QLabel(tr("当前版本：%1").arg(running), panel);
    versionLine->setWordWrap(true);
    versionLine->setStyleSheet(QStringLiteral("color:#475467;"));
    layout->addWidget(versionLine);

    auto *area = new QScrollArea(panel);
    // The content follows the width of the viewport, so the notes wrap to it and no horizontal
    // scroll bar is needed.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto *content = new QWidget;
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, px(6), 0);
    list->setSpacing(px(10));
    // This stretch stays the last item and pushes the cards to the top. Cards are inserted at
    // count() - 1, just before it: the first at index 0, the second at index 1, which keeps them
    // in the order of the entries.
    list->addStretch();
    area->setWidget(content);
    layout->addWidget(area, 1);

    // The filter is a child of the dialog, so it can disappear together with it while the dialog
    // runs; the QPointer turns null in that case.
    const QPointer<DialogDragFilter> drag = new DialogDragFilter(&dialog);
    for (QWidget *handle : {static_cast<QWidget *>(panel), static_cast<QWidget *>(title), static_cast<QWidget *>(versionLine)}) {
        handle->installEventFilter(drag);
    }
    // Style sheets set directly on a widget take precedence over this one, so the colours given
    // above stay in force.
    dialog.setStyleSheet(scaleStyleSheet(scale_));

    QList<UpdateHistoryEntry> entries;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = loadUpdateHistory(entries);
    QApplication::restoreOverrideCursor();
    // When loading fails, the list from readUpdateHistory replaces whatever the failed call left
    // in `entries`. That list may be empty too, which the placeholder card below covers.
    if (!loaded) {
        entries = readUpdateHistory();
    }

    for (const UpdateHistoryEntry &entry : entries) {
        // One newer entry is enough, so the loop ends after adding a single hint. The title row is
        // item 0 and the version line item 1, so the hint lands at 2, above the list.
        if (compareVersions(entry.version, running) > 0) {
            auto *hint = new QLabel(tr("列表里标「未安装」的版本比本机程序新，本机还没升级到那一版。"), panel);
            hint->setObjectName(QStringLiteral("historyHint"));
            hint->setWordWrap(true);
            hint->setStyleSheet(QStringLiteral("color:#9A3412;"));
            layout->insertWidget(layout->indexOf(versionLine) + 1, hint);
            break;
        }
    }
    if (entries.isEmpty()) {
        auto *card = new QFrame(content);
        card->setObjectName(QStringLiteral("card"));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(px(18), px(16), px(18), px(16));
        auto *empty = new QLabel(tr("暂无更新记录。"), card);
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color:#6B7280;"));
        cardLayout->addWidget(empty);
        list->insertWidget(list->count() - 1, card);
    }
    for (const UpdateHistoryEntry &entry : entries) {
        QString heading = entry.version;
        // The running version is recognised by its exact text before any comparison. With 1.2
        // running, 1.3 is marked as not installed, 1.2 as current, and 1.1 gets no mark.
        if (entry.version == running) {
            heading += tr("（当前版本）");
        } else if (compareVersions(entry.version, running) > 0) {
            heading += tr("（未安装）");
        }
        list->insertWidget(list->count() - 1, buildHistoryEntryCard(heading, entry.date, entry.notes, content));
    }
    // Has to follow the last insertion, because the hint and the cards all count towards the
    // height.
    fitHistoryDialog(dialog, panel, area, maxSide);
    platform::runDialog(owned.get());
    // If the dialog was destroyed while it ran, the pointer is null and this does nothing;
    // otherwise the filter goes before the dialog does.
    delete drag.data();
}
