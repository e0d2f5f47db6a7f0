// The cleaning window's clean: selection, service offer, confirmation, the
// clean worker and its results, and the preview of what would be deleted.
#include "dovrel/clean/ui/CleanWindow.h"

#include "dovrel/clean/RuleResolver.h"
#include "dovrel/clean/ui/CleanServiceOffer.h"
#include "dovrel/clean/ui/CleanWorker.h"
#include "dovrel/core/service/ServiceClient.h"
#include "platform/gui/NestedLoop.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>


using dvclean::CleanRule;
using dvclean::CleanRuleResult;

namespace {

// Everything the clean worker needs, copied on the GUI thread before it starts, so the worker
// doesn't read the window's rows while they may change. The window pointer is handed only to
// postToGui, and the results travel back through it.
struct CleanJob {
    QPointer<CleanWindow> window;
    std::shared_ptr<dvclean::CancelToken> token;
    QVector<CleanRule> rules;
    // The three lists hold row indices, which are also indices into rules. onCleanClicked puts a
    // row into at most one of them.
    QVector<int> userRows;
    QVector<int> machineRows;
    QVector<int> storeRows;
};

// Sends the ids of all machine rows in one request, then spreads the single reply over the rows.
// Each row gets exactly one onRowCleaned call, whether its result was found, was missing from the
// reply or the request failed as a whole. In that last case every row carries the same error text.
void cleanMachineRows(const CleanJob &job)
{
    Json::Value args(Json::objectValue);
    args["rules"] = Json::Value(Json::arrayValue);
    for (int row : job.machineRows) {
        args["rules"].append(job.rules[row].id.toStdString());
    }
    args["budget_ms"] = 120000;
    const ServiceReply reply = serviceRequest("clean.exec", args, 180000);
    for (int row : job.machineRows) {
        const CleanRule &rule = job.rules[row];
        CleanRuleResult result;
        result.id = rule.id;
        result.title = cleanRuleTitle(rule);
        if (reply.ok) {
            bool found = false;
            const Json::Value &list = reply.data["rules"];
            if (list.isArray()) {
                for (const Json::Value &element : list) {
                    // The type is tested first because JsonCpp allows a string key only on an
                    // object or null value. The conditional yields a temporary copy, which the
                    // const reference keeps alive to the end of the loop body.
                    const Json::Value &id = element.isObject() ? element["id"] : Json::Value();
                    if (id.isString() && QString::fromStdString(id.asString()) == rule.id) {
                        result = CleanWindow::parseServiceCleanResult(rule, element);
                        found = true;
                        break;
                    }
                }
            }
            // A reply can succeed and still lack this rule, or lack the rules array altogether.
            // The row then reports an error with zero counters.
            if (!found) {
                result.errors << CleanWindow::tr("服务没有返回该规则的结果");
            }
        } else {
            result.errors << reply.toText();
        }
        // Row and result are captured by value, since the call runs later on the GUI thread, when
        // this loop has moved on.
        postToGui(job.window, [row, result](CleanWindow *w) { w->onRowCleaned(row, result); });
    }
}

// Worker body: user rows one by one, then the machine rows in one request, then the component
// store. onCleanFinished is posted last, after every row's result, because it reads the totals
// that those results add up.
void runClean(const CleanJob &job)
{
    for (int row : job.userRows) {
        // The options are built anew for each row, so the time budget counts per rule and not for
        // the whole clean. A rule that comes back partial gets the time limit note in
        // onRowCleaned. No samples are collected, as onRowCleaned uses none.
        dvclean::CleanOptions options;
        options.budget_ms = 15000;
        options.max_samples = 0;
        options.apply = true;
        const CleanRuleResult result = dvclean::runRule(dvclean::resolveRule(job.rules[row]), job.token.get(), options);
        postToGui(job.window, [row, result](CleanWindow *w) { w->onRowCleaned(row, result); });
    }
    if (!job.machineRows.isEmpty()) {
        cleanMachineRows(job);
    }
    for (int row : job.storeRows) {
        const QString status = CleanWindow::tr("正在清理组件存储（DISM），可能需要 5–30 分钟…");
        postToGui(job.window, [status](CleanWindow *w) { w->onCleanStatus(status); });
        const ServiceReply reply = serviceRequest("clean.winsxs.cleanup", Json::Value(Json::objectValue), 1800000);
        QString text;
        if (reply.ok) {
            // A reply without reboot_required counts as no reboot needed. The choice reaches the
            // window only as this text, and onStoreCleaned recognises it by its wording, so both
            // places must keep the same string.
            text = reply.data.get("reboot_required", false).asBool() ? CleanWindow::tr("DISM 清理完成，建议重启后释放空间")
                                                                     : CleanWindow::tr("DISM 清理完成");
        } else {
            text = reply.toText();
        }
        const bool ok = reply.ok;
        postToGui(job.window, [row, ok, text](CleanWindow *w) { w->onStoreCleaned(row, ok, text); });
    }
    postToGui(job.window, [](CleanWindow *w) { w->onCleanFinished(); });
}

} // namespace

QString cleanDialogStyleSheet()
{
    return QStringLiteral(
        "QDialog, QMessageBox { background-color: #1E222A; }"
        "QLabel { color: #E8EDF6; font-size: 13px; }"
        "QPushButton { color: #E8EDF6; background-color: #2A303B; border: 1px solid #3A4351; border-radius: 6px;"
        " padding: 6px 16px; min-width: 60px; }"
        "QPushButton:hover { background-color: #343C49; }"
        "QPushButton:default { background-color: #3B82F6; border-color: #3B82F6; }"
        "QPlainTextEdit { background-color: #151920; color: #D7DEEA; border: 1px solid #3A4351; border-radius: 6px;"
        " padding: 6px; }"
        "QTreeWidget { background-color: #151920; color: #D7DEEA; border: 1px solid #3A4351; border-radius: 6px; }"
        "QTreeWidget::item { padding: 3px 2px; }"
        "QTreeWidget::item:selected { background-color: #2F6FD8; color: #FFFFFF; }"
        "QHeaderView::section { background-color: #222934; color: #AEB8C9; border: none; padding: 4px 6px; }"
        "QScrollBar:vertical { background: transparent; width: 8px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.2); border-radius: 4px; min-height: 24px; }");
}

// Returns true only when the service can be used at once. Each other outcome tells the user why, a
// refusal in the status line and the rest in a warning box, so the caller can simply stop.
bool CleanWindow::serviceReadyForClean()
{
    QString error;
    switch (offerCleanService(this, tr("需要系统清理服务"),
                              tr("清理系统级项目需要「Dovrel服务」。\n\n服务当前没有运行：安装并启动后才能继续。"),
                              cleanDialogStyleSheet(), &error)) {
    case ServiceOffer::Ready:
        return true;
    case ServiceOffer::Declined:
        setStatus(LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "已取消，未做任何清理")));
        return false;
    case ServiceOffer::InstallFailed:
        platform::box::warning(this, tr("系统清理"), error);
        return false;
    case ServiceOffer::NotReady:
        platform::box::warning(this, tr("系统清理"), tr("服务已安装，但还没有就绪。请稍后重试。"));
        return false;
    }
    return false;
}

// The Trash cannot be restored from once emptied: one more question, No by default.
bool CleanWindow::confirmRecycleBin(const QVector<int> &userRows)
{
    bool trash = false;
    for (int row : userRows) {
        trash = trash || rows[row].rule.special == QLatin1String("recyclebin");
    }
    if (!trash) {
        return true;
    }
    QMessageBox box(QMessageBox::Warning, tr("清空回收站"),
                    tr("回收站里的所有文件都会被永久删除，无法恢复。\n\n确定要清空回收站吗？"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setStyleSheet(cleanDialogStyleSheet());
    // The cleaning window lives as long as the program: the question stays
    // over it. Not answered (the program ends): no.
    return platform::runDialog(&box) == QMessageBox::Yes;
}

// Sorts the checked rows by who cleans them, gets the service and the user's consent, and only
// then changes state and starts the worker. Any return before that leaves the rows and the last
// clean's totals as they were.
void CleanWindow::onCleanClicked()
{
    if (scanning || cleaning) {
        return;
    }
    QVector<int> userRows;
    QVector<int> machineRows;
    QVector<int> storeRows;
    qint64 total = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const CleanRow &row = rows[i];
        const QCheckBox *box = rowWidgets[i].checkBox;
        // The check box decides where the row has a card. A row without one has a null box and
        // falls back to its checked flag.
        if (!(box ? box->isChecked() : row.checked)) {
            continue;
        }
        // Zero bytes normally means nothing to clean, but not when the last scan missed the
        // service or when the component store was analysed. A checked row with 0 bytes and
        // needsService set therefore stays in and adds 0 to the total.
        if (row.result.bytes == 0 && !row.needsService && !row.storeAnalysed) {
            continue;
        }
        // Tested before the scope, so the component store gets its own request even if its rule is
        // also marked as machine. Any scope other than machine ends up with the user rows.
        if (row.rule.special == QLatin1String("winsxs")) {
            storeRows << i;
        } else if (row.rule.scope == QLatin1String("machine")) {
            machineRows << i;
        } else {
            userRows << i;
        }
        total += row.result.bytes;
    }
    if (userRows.isEmpty() && machineRows.isEmpty() && storeRows.isEmpty()) {
        setStatus(LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "先勾选要清理的项目")));
        return;
    }
    // Asked before the confirmation. If the service is refused or not ready, the whole clean
    // stops, including the user rows that don't need it.
    if ((!machineRows.isEmpty() || !storeRows.isEmpty()) && !serviceReadyForClean()) {
        return;
    }
    QString extra;
    if (!machineRows.isEmpty()) {
        extra += tr("\n\n系统级项目会由服务以管理员权限清理。");
    }
    if (!storeRows.isEmpty()) {
        extra += tr("\n\n组件存储清理由 DISM 执行，可能需要 5–30 分钟，期间不能关闭窗口。");
    }
    QMessageBox confirm(QMessageBox::Question, tr("确认清理"),
                        tr("将清理约 %1。\n\n不会删除桌面、文档、下载、图片、聊天记录和浏览器登录状态；\n"
                           "正在使用的文件会自动跳过。%2")
                            .arg(dvclean::formatSize(std::uint64_t(total)), extra),
                        QMessageBox::Yes | QMessageBox::No, this);
    confirm.setDefaultButton(QMessageBox::No);
    confirm.setStyleSheet(cleanDialogStyleSheet());
    // The short circuit puts the recycle bin question only after a Yes to the general one. Both
    // must be accepted.
    if (platform::runDialog(&confirm) != QMessageBox::Yes || !confirmRecycleBin(userRows)) {
        return;
    }

    // The row handlers add to these totals and flags, so they must be reset before the worker can
    // post its first result. The fresh token keeps a cancel of an earlier run from reaching this
    // one.
    cleaning = true;
    afterClean = false;
    cleanPartial = false;
    storeCleaned = false;
    rebootAdvised = false;
    freedBytes = 0;
    removedFiles = 0;
    skippedFiles = 0;
    cancelToken = std::make_shared<dvclean::CancelToken>();
    for (int row : userRows + machineRows) {
        rowWidgets[row].sizeLabel->setText(tr("清理中…"));
    }
    for (int row : storeRows) {
        rowWidgets[row].sizeLabel->setText(tr("等待清理…"));
    }
    setStatus(LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "正在清理…")));
    updateSummary();
    updateButtons();
    CleanJob job;
    job.window = this;
    job.token = cancelToken;
    // Copies the rules of all rows, not just the chosen ones, so that row 7 in a list is still
    // rules[7] in the job.
    for (const CleanRow &row : rows) {
        job.rules << row.rule;
    }
    job.userRows = userRows;
    job.machineRows = machineRows;
    job.storeRows = storeRows;
    // Taken out beforehand because the job is moved into the lambda within the next call, and the
    // order in which arguments are evaluated is not fixed.
    const std::shared_ptr<dvclean::CancelToken> token = job.token;
    startCleanThread(token, [job = std::move(job)] { runClean(job); });
}

// Books one user or machine row's result on the GUI thread. The measured size is cleared even if
// the clean was partial or failed, so what is left shows up again only through the rescan that
// onCleanFinished schedules.
void CleanWindow::onRowCleaned(int index, const CleanRuleResult &result)
{
    if (index < 0 || index >= rows.size()) {
        return;
    }
    CleanRow &row = rows[index];
    row.checked = false;
    row.needsService = false;
    row.result.bytes = 0;
    row.result.files = 0;
    const CleanRowWidgets &w = rowWidgets[index];
    if (w.checkBox) {
        // The row's flag is already cleared above, so the box is brought in line without sending
        // its toggled signal.
        const QSignalBlocker block(w.checkBox);
        w.checkBox->setChecked(false);
    }
    freedBytes += result.removed_bytes;
    removedFiles += result.removed_files;
    const std::int64_t skipped = result.skip_in_use + result.skip_denied + result.skip_other;
    skippedFiles += skipped;
    cleanPartial = cleanPartial || result.partial;
    if (w.sizeLabel) {
        // The label shows freed space if there was any, otherwise the number of skipped files.
        // With 3 in use, 1 denied and nothing removed it reports 4 skipped.
        if (result.removed_bytes > 0) {
            const QString size = dvclean::formatSize(std::uint64_t(result.removed_bytes));
            w.sizeLabel->setText(result.partial ? tr("已释放 %1（未完成）").arg(size) : tr("已释放 %1").arg(size));
        } else {
            w.sizeLabel->setText(tr("跳过 %1 个").arg(skipped));
        }
        // The time limit note takes precedence over errors, and only the first error is shown. The
        // note label needs no null test of its own, because a row has either all its card's
        // widgets or none.
        if (result.partial) {
            w.noteLabel->setText(tr("达到单次时间上限，未清完；重新扫描后再清一次即可"));
        } else if (!result.errors.isEmpty()) {
            w.noteLabel->setText(result.errors.first());
        }
    }
    updateSummary();
}

// Counterpart of onRowCleaned for the component store. It adds nothing to the freed bytes, so
// success is remembered in storeCleaned instead. The row is unchecked after a failure too.
void CleanWindow::onStoreCleaned(int index, bool ok, const QString &text)
{
    if (index < 0 || index >= rows.size()) {
        return;
    }
    CleanRow &row = rows[index];
    row.checked = false;
    row.needsService = false;
    row.storeAnalysed = false;
    row.result.bytes = 0;
    const CleanRowWidgets &w = rowWidgets[index];
    if (w.checkBox) {
        const QSignalBlocker block(w.checkBox);
        w.checkBox->setChecked(false);
    }
    if (w.sizeLabel) {
        w.sizeLabel->setText(ok ? tr("已清理") : tr("失败"));
        w.noteLabel->setText(text);
    }
    storeCleaned = storeCleaned || ok;
    // The source text contains the searched word, while a translated one is recognised by
    // comparing it with the whole translated sentence.
    rebootAdvised = rebootAdvised || text.contains(QStringLiteral("重启")) ||
                    text == tr("DISM 清理完成，建议重启后释放空间");
    updateSummary();
}

void CleanWindow::onCleanStatus(const QString &text)
{
    setStatus(text);
}

// Builds the sentence from the outcome alone. If nothing was freed but the store was cleaned, only
// the store is mentioned, and skipped files or a partial run are left out. With 0 freed and no
// store clean it says that 0 was freed. The reboot advice can follow either form.
QString CleanWindow::outcomeText(const CleanOutcome &outcome)
{
    QString text;
    if (outcome.freed != 0 || !outcome.store) {
        text = tr("已释放 %1").arg(dvclean::formatSize(std::uint64_t(outcome.freed)));
        if (outcome.skipped != 0) {
            text += tr("，跳过 %1 个文件").arg(outcome.skipped);
        }
        if (outcome.partial) {
            text += tr("（部分项目未清完，可重新扫描后再清）");
        }
        if (outcome.store) {
            text += tr("；组件存储已清理");
        }
    } else {
        text = tr("组件存储清理完成");
    }
    if (outcome.reboot) {
        text += tr("（建议重启）");
    }
    return text;
}

void CleanWindow::setStatus(const LateText &text)
{
    status_ = text;
    statusIsOutcome_ = false;
    statusLabel->setText(text.text());
}

// Counterpart of setStatus: the flag records which of the two sources the line currently shows.
// lastOutcome must be filled in before the call.
void CleanWindow::showOutcomeStatus()
{
    status_.clear();
    statusIsOutcome_ = true;
    statusLabel->setText(outcomeText(lastOutcome));
}

void CleanWindow::onCleanFinished()
{
    // A call while no clean runs is ignored, so the outcome isn't overwritten and no second rescan
    // is scheduled.
    if (!cleaning) {
        return;
    }
    cleaning = false;
    afterClean = true;
    // Filled by position, so the order must match the fields of CleanOutcome. Swapping two of the
    // three flags would still compile.
    lastOutcome = CleanOutcome{freedBytes, skippedFiles, cleanPartial, storeCleaned, rebootAdvised};
    resultNote.reset();
    // Depends on removed files, not bytes. A clean of the component store alone leaves no note
    // beside the summary, though the status line still tells its outcome.
    if (removedFiles != 0) {
        resultNote = lastOutcome;
    }
    lastFreedBytes = freedBytes;
    showOutcomeStatus();
    updateSummary();
    updateButtons();
    // Set before the timer starts, since cleaning is already false and scanning not yet true
    // during the 150 ms gap. With the window as its context object, the timer call is dropped if
    // the window is destroyed first.
    rescanPending = true;
    QTimer::singleShot(150, this, &CleanWindow::startScan);
}

// Shows what the last scan recorded, without measuring again. Rows with zero bytes are left out,
// so a checked row still waiting for the service doesn't appear, although a clean would include
// it.
void CleanWindow::showPreview()
{
    struct Entry {
        QString title;
        qint64 bytes;
        QStringList samples;
    };
    QVector<Entry> entries;
    for (const CleanRow &row : rows) {
        if (row.checked && row.result.bytes != 0) {
            entries.append({cleanRuleTitle(row.rule), row.result.bytes, row.result.samples});
        }
    }
    if (entries.isEmpty()) {
        setStatus(LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "先勾选要清理的项目")));
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(tr("将删除的内容"));
    dialog.resize(px(720), px(500));
    dialog.setStyleSheet(cleanDialogStyleSheet());
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(px(16), px(14), px(16), px(14));
    layout->setSpacing(px(10));
    auto *tree = new QTreeWidget(&dialog);
    tree->setColumnCount(2);
    tree->setHeaderLabels({tr("项目 / 路径"), tr("大小")});
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    // By default a tree's header stretches its last section. Turning that off lets the path column
    // take the spare width while the size column fits its contents.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (const Entry &e : entries) {
        auto *item = new QTreeWidgetItem(tree, {e.title, dvclean::formatSize(std::uint64_t(e.bytes))});
        for (const QString &sample : e.samples) {
            new QTreeWidgetItem(item, {sample});
        }
        // The samples are examples and not a full list, so a closing line says that more files of
        // the kind follow. A rule without samples shows only its title and size.
        if (!e.samples.isEmpty()) {
            new QTreeWidgetItem(item, {tr("…… 其余同类文件")});
        }
        item->setExpanded(true);
    }
    layout->addWidget(tree, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(tr("确定"), &dialog);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    platform::runDialog(&dialog);
}
