/*
 * Provides the common window and run logic for dialogs that list application data to clean. A
 * derived constructor adds groups, rows and extra widgets, then calls finishBuild(), which queues
 * the first scan. Scans and cleans run their rules on a worker thread and post each result back to
 * the GUI thread, where the row and the summary are updated. The scanning and cleaning flags keep
 * two runs from overlapping, and each run gets its own cancel token. A finished clean starts
 * another scan, so the sizes shown are measured afresh.
 */
#include "dovrel/clean/ui/AppDataDialog.h"

#include "dovrel/clean/CleanPaths.h"
#include "dovrel/clean/RuleResolver.h"
#include "dovrel/clean/ui/CleanWorker.h"
#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using dvclean::CleanRule;
using dvclean::CleanRuleResult;

namespace {

// Xx stands for the prefix of the derived dialog and is replaced when the sheet is set: with "Ag",
// QLabel#XxStatus becomes QLabel#AgStatus. Names already written with Ag or Br pass through
// unchanged. The letters Xx must not appear here for any other purpose.
const char kAppDataStyle[] =
    "QDialog, QMessageBox { background-color: #1E222A; }"
    "QLabel { color: #E8EDF6; font-size: 13px; }"
    "QLabel#XxSummary { font-size: 22px; font-weight: 600; color: #FFFFFF; }"
    "QLabel#XxStatus { color: #AEB8C9; font-size: 12px; }"
    "QLabel#XxGroup { font-size: 15px; font-weight: 600; color: #FFFFFF; }"
    "QLabel#AgData { color: #8E99AD; font-size: 11px; }"
    "QLabel#XxSize { color: #C9D2E3; }"
    "QLabel#XxBadge { color: #E0A44A; font-size: 11px; }"
    "QLabel#BrApp { color: #AEB8C9; font-size: 11px; }"
    "QPushButton#BrLink { color: #6FA8FF; background: transparent; border: none; padding: 0 4px; }"
    "QPushButton#BrLink:hover { color: #A9C8FF; }"
    "QWidget#XxRow { background-color: rgba(255,255,255,0.05); border-radius: 8px; }"
    "QWidget#XxContent { background: transparent; }"
    "QCheckBox { color: #E8EDF6; spacing: 8px; }"
    "QCheckBox::indicator { width: 16px; height: 16px; border-radius: 4px; border: 1px solid #4A5568;"
    " background: transparent; }"
    "QCheckBox::indicator:checked { background: #3B82F6; border-color: #3B82F6; }"
    "QCheckBox::indicator:disabled { border-color: #394253; }"
    "QPushButton { color: #E8EDF6; background-color: #2A303B; border: 1px solid #3A4351; border-radius: 6px;"
    " padding: 6px 14px; }"
    "QPushButton:hover { background-color: #343C49; }"
    "QPushButton#XxPrimary { background-color: #3B82F6; border-color: #3B82F6; font-weight: 600; }"
    "QPushButton#XxPrimary:disabled { background-color: #33415C; color: #8B98AD; border-color: #33415C; }"
    "QScrollArea { border: none; background: transparent; }"
    "QScrollBar:vertical { background: transparent; width: 8px; }"
    "QScrollBar::handle:vertical { background: rgba(255,255,255,0.18); border-radius: 4px; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }";

// Runs on the worker thread with copies of the rules, and reaches the dialog only through
// postToGui. An index is both a position in rules and a row number, so rules needs an entry for
// each row up to the highest index, even when few are run.
void runAppRules(QPointer<AppDataDialog> dialog, std::shared_ptr<dvclean::CancelToken> token,
                 QVector<CleanRule> rules, QVector<int> indexes, dvclean::CleanOptions options)
{
    for (int index : indexes) {
        // Checked between rules; the same token also goes into runRule for a stop within one.
        // After a stop the finishing message below is still posted, so a living dialog leaves its
        // busy state.
        if (token->cancel.load()) {
            break;
        }
        const CleanRuleResult result = dvclean::runRule(dvclean::resolveRule(rules[index]), token.get(), options);
        if (options.apply) {
            postToGui(dialog, [index, result](AppDataDialog *d) { d->onRowCleaned(index, result); });
        } else {
            postToGui(dialog, [index, result](AppDataDialog *d) { d->onRowScanned(index, result); });
        }
    }
    if (options.apply) {
        postToGui(dialog, [](AppDataDialog *d) { d->onCleanFinished(); });
    } else {
        postToGui(dialog, [](AppDataDialog *d) { d->onScanFinished(); });
    }
}

} // namespace

// Blocks until the folder is measured. The name is encoded to the byte form that the file-system
// functions take.
std::uint64_t dirSize(const QString &folder)
{
    return std::uint64_t(dvclean::folderBytes(QFile::encodeName(folder).toStdString()));
}

AppDataDialog::AppDataDialog(QWidget *parent, const AppDataTexts &t)
    : QDialog(parent)
    , texts(t)
{
    // The constructor parameter t hides the method of the same name, hence this->t here and below.
    setWindowTitle(this->t(texts.title));
    // Closing hides the dialog without destroying it, because its opener holds it. A run in
    // progress is cancelled by the destructor, not by the close button.
    setAttribute(Qt::WA_DeleteOnClose, false);
    scale = ScreenList::instance().primaryScale();
    // A scale of zero or less would collapse all sizes computed by px().
    if (scale <= 0) {
        scale = 1.0;
    }
    resize(px(720), px(640));
    const QString prefix = QString::fromLatin1(texts.prefix);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(px(20), px(16), px(20), px(16));
    main->setSpacing(px(10));
    summaryLabel = new QLabel(this->t(texts.firstSummary), this);
    summaryLabel->setObjectName(prefix + QStringLiteral("Summary"));
    auto *note = new QLabel(this->t(texts.note), this);
    note->setObjectName(prefix + QStringLiteral("Status"));
    note->setWordWrap(true);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the rows; the area follows
    content = new QWidget;
    content->setObjectName(prefix + QStringLiteral("Content"));
    content->setAttribute(Qt::WA_TranslucentBackground, true);
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, px(6), 0);
    contentLayout->setSpacing(px(6));
    // This stretch stays the last item and pushes the rows to the top; insertContent() relies on
    // it being there.
    contentLayout->addStretch();
    scroll->setWidget(content);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(px(4));
    selectAllButton = new QPushButton(this->t("全选"), this);
    invertButton = new QPushButton(this->t("反选"), this);
    cleanButton = new QPushButton(this->t("清理选中"), this);
    cleanButton->setObjectName(prefix + QStringLiteral("Primary"));
    auto *close = new QPushButton(this->t("关闭"), this);
    bar->addWidget(selectAllButton);
    bar->addWidget(invertButton);
    bar->addStretch();
    bar->addWidget(cleanButton);
    bar->addWidget(close);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(prefix + QStringLiteral("Status"));
    main->addWidget(summaryLabel);
    main->addWidget(note);
    main->addWidget(scroll, 1);
    main->addLayout(bar);
    main->addWidget(statusLabel);
    connect(selectAllButton, &QPushButton::clicked, this, &AppDataDialog::selectAll);
    connect(invertButton, &QPushButton::clicked, this, &AppDataDialog::invertSelection);
    connect(cleanButton, &QPushButton::clicked, this, &AppDataDialog::cleanSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // A list to manage, no OK: Return presses only the focused button.
    platform::keepOpenOnReturn(this);

    emptyLabel = new QLabel(this->t(texts.emptyLine), content);
    emptyLabel->setObjectName(prefix + QStringLiteral("Status"));
    emptyLabel->hide();
    // The label takes the place above all groups. The layout then holds the label and the stretch,
    // so the first group header goes in at position 1.
    contentLayout->insertWidget(0, emptyLabel);
    setSheet(QString::fromLatin1(kAppDataStyle).replace(QStringLiteral("Xx"), prefix));
}

AppDataDialog::~AppDataDialog()
{
    // A run still going stops at its next check; its results reach nothing.
    if (cancelToken) {
        // The token is null if no scan has started. The worker shares its ownership, so it can
        // still read the flag after the dialog is gone.
        cancelToken->cancel.store(true);
    }
}

QString AppDataDialog::t(const char *text) const
{
    return QCoreApplication::translate(texts.context, text);
}

// Rounds to the nearest pixel, halves away from zero: at scale 1.25, px(6) is 7.5 and gives 8.
int AppDataDialog::px(double base) const
{
    return int(std::lround(base * scale));
}

// The text is kept so that the confirmation box can be given the same look.
void AppDataDialog::setSheet(const QString &text)
{
    styleSheetText = text;
    setStyleSheet(text);
}

void AppDataDialog::insertContent(QWidget *widget)
{
    // The last item is the stretch, so this position appends behind the existing content but
    // before it.
    contentLayout->insertWidget(contentLayout->count() - 1, widget);
}

// The returned number is the handle for addRow() and addExtraWidget(). It stays valid because
// groups are only appended here, never removed or reordered.
int AppDataDialog::addGroup(const QString &name)
{
    AppDataGroup group;
    group.header = new QLabel(name, content);
    group.header->setObjectName(QString::fromLatin1(texts.prefix) + QStringLiteral("Group"));
    insertContent(group.header);
    groups.append(group);
    return groups.size() - 1;
}

// Extra widgets keep their group visible even when each of its rows is hidden, and they are shown
// and hidden together with the header.
void AppDataDialog::addExtraWidget(int group, QWidget *widget)
{
    insertContent(widget);
    groups[group].extraWidgets.append(widget);
}

// Widgets appear in the order of the calls, not sorted by group, so a group's rows must be added
// before the next group is opened.
int AppDataDialog::addRow(int group, const CleanRule &rule, bool running, bool ticked)
{
    const QString prefix = QString::fromLatin1(texts.prefix);
    const int index = rows.size();
    AppDataRow row;
    row.rule = rule;
    row.running = running;
    row.rowWidget = new QWidget(content);
    row.rowWidget->setObjectName(prefix + QStringLiteral("Row"));
    row.rowWidget->setAttribute(Qt::WA_StyledBackground, true);
    auto *line = new QHBoxLayout(row.rowWidget);
    line->setContentsMargins(px(12), px(8), px(12), px(8));
    line->setSpacing(px(8));
    row.checkBox = new QCheckBox(rule.title_zh, row.rowWidget);
    row.checkBox->setCursor(Qt::PointingHandCursor);
    row.sizeLabel = new QLabel(t("统计中…"), row.rowWidget);
    row.sizeLabel->setObjectName(prefix + QStringLiteral("Size"));
    row.sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.badgeLabel = new QLabel(row.rowWidget);
    row.badgeLabel->setObjectName(prefix + QStringLiteral("Badge"));
    row.badgeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.badgeLabel->hide();
    line->addWidget(row.checkBox, 1);
    line->addWidget(row.sizeLabel);
    line->addWidget(row.badgeLabel);
    // A running application overrides the wish in ticked: the box is off and disabled, and
    // updateControls() keeps it disabled later.
    if (running) {
        row.checkBox->setChecked(false);
        row.checkBox->setEnabled(false);
        row.ticked = false;
        row.badgeLabel->setText(t("运行中，关闭后可清理"));
        row.badgeLabel->show();
    } else {
        row.checkBox->setChecked(ticked);
        row.ticked = ticked;
    }
    // Connected after the initial state is set, so building a row triggers no summary update. The
    // lambda holds the index and not a reference, since appending rows can move them in memory.
    connect(row.checkBox, &QCheckBox::toggled, this, [this, index](bool on) { onRowToggled(index, on); });
    insertContent(row.rowWidget);
    rows.append(row);
    groups[group].rowIndexes.append(index);
    return index;
}

void AppDataDialog::finishBuild()
{
    listEmpty = rows.isEmpty() && groups.isEmpty();
    emptyLabel->setVisible(listEmpty);
    updateSummary();
    updateControls();
    // The zero timer lets the derived constructor finish and starts the scan from the event loop.
    // If the dialog is destroyed before that, the call is dropped.
    QTimer::singleShot(0, this, &AppDataDialog::startScan);
}

void AppDataDialog::startScan()
{
    if (scanning || cleaning) {
        return;
    }
    scanning = true;
    // A fresh token for each run, so a cancel meant for an earlier run cannot stop this one.
    cancelToken = std::make_shared<dvclean::CancelToken>();
    // After a clean, the flag set by onCleanFinished() selects the refreshing text instead of the
    // plain counting one.
    statusLabel->setText(refreshAfterClean ? t("已清理，正在刷新…") : t("正在统计…"));
    updateSummary();
    updateControls();
    QVector<CleanRule> rules;
    QVector<int> indexes;
    for (const AppDataRow &row : rows) {
        indexes << rules.size();
        rules << row.rule;
        // Measured also while the application runs; only the clean skips it.
        rules.last().skip_if_running.clear();
    }
    dvclean::CleanOptions options;
    // The same options go to runRule for each row, so this budget is given to each rule and not
    // shared by the whole scan.
    options.budget_ms = texts.scanBudgetMs;
    // The worker gets copies and a QPointer rather than this, since the dialog can be destroyed
    // while the thread still runs.
    startCleanThread(cancelToken, [self = QPointer<AppDataDialog>(this), token = cancelToken, rules, indexes, options] {
        runAppRules(self, token, rules, indexes, options);
    });
}

void AppDataDialog::onRowScanned(int index, const CleanRuleResult &result)
{
    if (index < 0 || index >= rows.size()) {
        return;
    }
    AppDataRow &row = rows[index];
    row.result = result;
    row.scanned = true;
    row.sizeLabel->setText(result.bytes > 0 ? dvclean::formatSize(std::uint64_t(result.bytes)) : t("无需清理"));
    // A running row keeps its badge about closing the application. For the others, an unfinished
    // count takes precedence over read errors, as there is room for one badge text.
    if (!row.running) {
        if (result.partial) {
            row.badgeLabel->setText(t("统计未完成"));
            row.badgeLabel->show();
        } else if (!result.errors.isEmpty()) {
            row.badgeLabel->setText(t("无法读取"));
            row.badgeLabel->show();
        } else {
            row.badgeLabel->hide();
        }
    }
    updateSummary();
}

void AppDataDialog::onScanFinished()
{
    // Cleared first, because updateVisibility() reports an empty list only when no scan is going
    // on.
    scanning = false;
    // Rows without data are hidden here in one go, not as each result arrives, so the list does
    // not jump during the scan.
    updateVisibility();
    // The refresh scan after a clean must not wipe the outcome, so the text saved by
    // onCleanFinished() is put back.
    if (refreshAfterClean) {
        refreshAfterClean = false;
        statusLabel->setText(lastCleanText.isEmpty() ? t("统计完成") : lastCleanText);
    } else {
        statusLabel->setText(t("统计完成"));
    }
    updateSummary();
    updateControls();
}

// Adds up the ticked rows that are not running, then picks the headline by state: cleaning,
// scanning, nothing freed yet, or freed. It also enables the clean button, so it has to run after
// changes to ticks, sizes or the busy flags.
void AppDataDialog::updateSummary()
{
    std::uint64_t sum = 0;
    int count = 0;
    for (const AppDataRow &row : rows) {
        if (row.checkBox->isChecked() && !row.running) {
            sum += std::uint64_t(qMax<std::int64_t>(row.result.bytes, 0));
            // Rows of zero bytes do not count, so ticking nothing but empty rows leaves the clean
            // button disabled.
            count += row.result.bytes > 0 ? 1 : 0;
        }
    }
    QString text;
    if (cleaning) {
        text = t("正在清理…");
    } else if (scanning) {
        text = t("正在统计…");
    } else if (freedTotal == 0) {
        // With an empty list the headline falls back to the dialog title, because emptyLabel
        // already says that there is nothing.
        text = sum > 0 ? t("可清理约 %1").arg(dvclean::formatSize(sum))
                       : t(listEmpty ? texts.title : texts.nothingSummary);
    } else {
        text = t("已释放 %1").arg(dvclean::formatSize(freedTotal));
        // After freeing 300 MB with ticked rows of 20 MB left, the headline names both amounts.
        if (sum > 0) {
            text += t("，还可清理 %1").arg(dvclean::formatSize(sum));
        }
    }
    summaryLabel->setText(text);
    cleanButton->setEnabled(!scanning && !cleaning && count > 0);
}

void AppDataDialog::updateVisibility()
{
    bool anyShown = false;
    for (const AppDataGroup &group : groups) {
        bool shown = !group.extraWidgets.isEmpty();
        for (int index : group.rowIndexes) {
            const AppDataRow &row = rows[index];
            // A row is hidden only when it was scanned to the end without errors, holds no bytes,
            // and its application was not running. An unfinished or failed count stays visible,
            // since its zero proves nothing.
            const bool rowShown = !row.scanned || row.running || row.result.bytes > 0 || row.result.partial ||
                                  !row.result.errors.isEmpty();
            row.rowWidget->setVisible(rowShown);
            shown = shown || rowShown;
        }
        group.header->setVisible(shown);
        for (QWidget *extra : group.extraWidgets) {
            extra->setVisible(shown);
        }
        anyShown = anyShown || shown;
    }
    listEmpty = !anyShown && !scanning;
    emptyLabel->setVisible(listEmpty);
    updateSummary();
}

// Locks ticks and selection buttons during a run. The clean button is left out, as it also depends
// on the ticked sizes and is set by updateSummary().
void AppDataDialog::updateControls()
{
    const bool idle = !scanning && !cleaning;
    selectAllButton->setEnabled(idle);
    invertButton->setEnabled(idle);
    for (const AppDataRow &row : rows) {
        row.checkBox->setEnabled(idle && !row.running);
    }
}

void AppDataDialog::onRowToggled(int index, bool on)
{
    if (index >= 0 && index < rows.size()) {
        rows[index].ticked = on;
        updateSummary();
    }
}

void AppDataDialog::selectAll()
{
    for (AppDataRow &row : rows) {
        if (!row.running) {
            row.ticked = true;
            // Blocking the signal avoids one summary update per row, and is the reason why ticked
            // is set by hand. The single update follows the loop.
            const QSignalBlocker block(row.checkBox);
            row.checkBox->setChecked(true);
        }
    }
    updateSummary();
}

void AppDataDialog::invertSelection()
{
    for (AppDataRow &row : rows) {
        if (!row.running) {
            // Flips the stored state and copies it to the box, so ticked must stay in step with
            // the checkbox wherever either one changes.
            row.ticked = !row.ticked;
            const QSignalBlocker block(row.checkBox);
            row.checkBox->setChecked(row.ticked);
        }
    }
    updateSummary();
}

void AppDataDialog::cleanSelected()
{
    if (scanning || cleaning) {
        return;
    }
    QVector<int> selected;
    std::uint64_t total = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const AppDataRow &row = rows[i];
        // Hidden rows can still be ticked through the select-all button; the size test keeps them
        // out of the clean.
        if (row.checkBox->isChecked() && !row.running && row.result.bytes > 0) {
            selected << i;
            total += std::uint64_t(row.result.bytes);
        }
    }
    if (selected.isEmpty()) {
        statusLabel->setText(t("先勾选要清理的项目"));
        return;
    }
    QMessageBox box(QMessageBox::Question, t(texts.confirmTitle), t(texts.confirmText).arg(dvclean::formatSize(total)),
                    QMessageBox::Yes | QMessageBox::No, this);
    // No is the default, so pressing Return by habit deletes nothing.
    box.setDefaultButton(QMessageBox::No);
    box.setStyleSheet(styleSheetText);
    // This dialog has no parent and is held by its opener: it stays while
    // the question waits. Not answered (the program ends): nothing is cleaned.
    if (platform::runDialog(&box) != QMessageBox::Yes) {
        return;
    }
    cleaning = true;
    anyPartial = false;
    // The totals describe one run. Without this reset, the freed amount would add up over several
    // cleans.
    freedTotal = 0;
    skippedTotal = 0;
    cancelToken = std::make_shared<dvclean::CancelToken>();
    for (int i : selected) {
        rows[i].sizeLabel->setText(t("清理中…"));
    }
    statusLabel->setText(t("正在清理…"));
    updateControls();
    QVector<CleanRule> rules;
    // The rules of all rows are passed, not just the selected ones, because the worker looks them
    // up by row number: rows 1 and 4 use rules[1] and rules[4]. Their skip_if_running lists stay
    // in place here, unlike in a scan.
    for (const AppDataRow &row : rows) {
        rules << row.rule;
    }
    dvclean::CleanOptions options;
    options.budget_ms = 30000;
    options.apply = true;
    startCleanThread(cancelToken, [self = QPointer<AppDataDialog>(this), token = cancelToken, rules, selected, options] {
        runAppRules(self, token, rules, selected, options);
    });
}

void AppDataDialog::onRowCleaned(int index, const CleanRuleResult &result)
{
    if (index < 0 || index >= rows.size()) {
        return;
    }
    AppDataRow &row = rows[index];
    // Set by hand because the blocked signal below does not reach onRowToggled(). A cleaned row
    // ends up unticked whether or not anything was removed.
    row.ticked = false;
    {
        const QSignalBlocker block(row.checkBox);
        row.checkBox->setChecked(false);
    }
    freedTotal += std::uint64_t(qMax<std::int64_t>(result.removed_bytes, 0));
    // The three kinds of skipped files are added into one number for the closing message.
    skippedTotal += std::uint64_t(result.skip_in_use + result.skip_denied + result.skip_other);
    anyPartial = anyPartial || result.partial;
    if (result.removed_bytes > 0) {
        const QString size = dvclean::formatSize(std::uint64_t(result.removed_bytes));
        row.sizeLabel->setText(result.partial ? t("已释放 %1（未完成）").arg(size) : t("已释放 %1").arg(size));
    } else {
        row.sizeLabel->setText(t("未清理"));
    }
    // The old size no longer holds. Zero keeps it out of the summary until the refresh scan
    // delivers a new one.
    row.result.bytes = 0;
    updateSummary();
}

void AppDataDialog::onCleanFinished()
{
    // Must be cleared before startScan() below, which returns at once while a clean is marked as
    // running.
    cleaning = false;
    QString text = t("已释放 %1").arg(dvclean::formatSize(freedTotal));
    // Parts are added only when they apply: 3 skipped files and an unfinished rule give the freed
    // size, the skipped count and the note about incomplete parts.
    if (skippedTotal > 0) {
        text += t("，跳过 %1 个文件").arg(skippedTotal);
    }
    if (anyPartial) {
        text += t("（部分未完成）");
    }
    statusLabel->setText(text);
    updateSummary();
    updateControls();
    lastCleanText = text;
    // Set before startScan(), which reads it for the status text; onScanFinished() clears it
    // again.
    refreshAfterClean = true;
    startScan();
}
