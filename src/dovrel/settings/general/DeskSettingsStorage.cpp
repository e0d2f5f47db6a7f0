// The "配置" section of the general page: where the data lives, moving it,
// and how much of it is cache, measured and cleared on worker threads.
#include "dovrel/settings/DeskSettingsDlg.h"

#include "dovrel/clean/StorageStats.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataMove.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/startup/UserNotices.h"
#include "platform/fs/Paths.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/SettingsThreads.h"
#include "dovrel/settings/WrapLabel.h"
#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/base/OutsideOpener.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString systemFolderPicker(QWidget *parent, const QString &caption, const QString &start)
{
    // With DontResolveSymlinks a chosen link comes back under its own path instead of the path of
    // its target.
    return platform::files::existingDirectory(parent, caption, start,
                                              QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

// These three are shared by the whole process, not held per dialog. The setters below replace
// them, and passing null for either function brings back the default.
DeskSettingsDlg::FolderPicker g_folderPicker = &systemFolderPicker;
DeskSettingsDlg::StorageMeasure g_measure = &storage_stats::measureAppData;
int g_statusResetMs = 8000;

// Used for an unfinished count, where zero may simply mean that no cache was reached yet; a dash
// avoids stating a size of 0.
QString cacheSizeText(std::uint64_t bytes)
{
    return bytes == 0 ? QStringLiteral("—") : formatByteSize(bytes);
}

// Guards the change to unsigned: -1 cast directly would become 18446744073709551615 bytes, whereas
// here it becomes 0.
std::uint64_t nonNegative(std::int64_t value)
{
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

} // namespace

QString DeskSettingsDlg::pickFolder(QWidget *parent, const QString &caption, const QString &start)
{
    return g_folderPicker(parent, caption, start);
}

void DeskSettingsDlg::setFolderPicker(FolderPicker picker)
{
    g_folderPicker = picker ? picker : &systemFolderPicker;
}

void DeskSettingsDlg::setStorageMeasure(StorageMeasure measure)
{
    g_measure = measure ? measure : &storage_stats::measureAppData;
}

// Read when a clearing finishes, so a new delay applies to the next status message and not to a
// timer already running.
void DeskSettingsDlg::setStatusResetDelay(int ms)
{
    g_statusResetMs = ms;
}

// Builds the folder row, the two size rows and the status line. The sizes stay at their
// placeholder text until updateStorageLabels runs, since no measurement is started here;
// startStorageMeasure does nothing before totalValueLabel exists.
void DeskSettingsDlg::buildConfigSection(QVBoxLayout *page)
{
    QFormLayout *form = addSection(page, QT_TR_NOOP("配置"), &configGroup);
    const int gap = qRound(8 * scale_);

    auto *folderRow = new QWidget(configGroup);
    auto *folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(gap);
    dataFolderEdit = new QLineEdit(folderRow);
    dataFolderEdit->setReadOnly(true);
    dataFolderEdit->setMinimumWidth(qRound(160 * scale_)); // the path scrolls in it; its buttons stay in sight
    openFolderButton = new QPushButton(tr("打开"), folderRow);
    keepText(openFolderButton, QT_TR_NOOP("打开"));
    changeFolderButton = new QPushButton(tr("修改"), folderRow);
    keepText(changeFolderButton, QT_TR_NOOP("修改"));
    const char *changeTip = QT_TR_NOOP("修改配置数据的存放位置，现有数据会自动迁移");
    changeFolderButton->setToolTip(tr(changeTip));
    keepText(changeFolderButton, changeTip, 2);
    openFolderButton->setCursor(Qt::PointingHandCursor);
    changeFolderButton->setCursor(Qt::PointingHandCursor);
    folderLayout->addWidget(dataFolderEdit, 1);
    folderLayout->addWidget(openFolderButton);
    folderLayout->addWidget(changeFolderButton);
    addLabelledRow(form, QT_TR_NOOP("配置目录:"), folderRow);
    refreshDataFolderField();
    connect(openFolderButton, &QPushButton::clicked, this, &DeskSettingsDlg::openDataFolder);
    connect(changeFolderButton, &QPushButton::clicked, this, &DeskSettingsDlg::changeDataFolder);

    totalValueLabel = new QLabel(tr("计算中…"), configGroup);
    totalValueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addLabelledRow(form, QT_TR_NOOP("存储占用:"), totalValueLabel);

    auto *cacheRow = new QWidget(configGroup);
    auto *cacheLayout = new QHBoxLayout(cacheRow);
    cacheLayout->setContentsMargins(0, 0, 0, 0);
    cacheLayout->setSpacing(gap);
    cacheValueLabel = new QLabel(tr("计算中…"), cacheRow);
    cacheValueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    clearCacheButton = new QPushButton(tr("清理"), cacheRow);
    clearCacheButton->setCursor(Qt::PointingHandCursor);
    // Stays off until a finished measurement has found some cache; updateStorageLabels then
    // decides.
    clearCacheButton->setEnabled(false);
    const char *clearTip =
        QT_TR_NOOP("清理新闻、天气、更新安装包与回滚备份、更新日志、崩溃转储和诊断文件；不会影响桌面布局、主题、模块和设置。");
    clearCacheButton->setToolTip(tr(clearTip));
    keepText(clearCacheButton, clearTip, 2);
    cacheLayout->addWidget(cacheValueLabel, 1);
    cacheLayout->addWidget(clearCacheButton);
    addLabelledRow(form, QT_TR_NOOP("其中缓存:"), cacheRow);
    connect(clearCacheButton, &QPushButton::clicked, this, &DeskSettingsDlg::OnClearCacheClicked);

    cacheStatusLabel = new WrapLabel(configGroup);
    cacheStatusLabel->setWordWrap(true);
    cacheStatusLabel->setStyleSheet(QStringLiteral("color:#6B7280;"));
    form->addRow(cacheStatusLabel);
    updateCacheStatusText();
}

void DeskSettingsDlg::refreshDataFolderField()
{
    if (!dataFolderEdit) {
        return;
    }
    const QString root = dataRoot();
    dataFolderEdit->setText(QDir::toNativeSeparators(root));
    // setText leaves the cursor at the end, which would scroll a long path so that its beginning
    // is out of sight.
    dataFolderEdit->setCursorPosition(0);
    const std::string defaultRoot = defaultDataRoot();
    // Compared as paths by the platform code rather than as strings. At the default folder the
    // tool tip repeats the path; at any other it names the default, so the user can find the way
    // back.
    if (platform::pathsEqual(root.toStdString(), defaultRoot)) {
        dataFolderEdit->setToolTip(QDir::toNativeSeparators(root));
    } else {
        dataFolderEdit->setToolTip(tr("当前使用自定义配置目录。默认目录：%1")
                                       .arg(QDir::toNativeSeparators(QString::fromStdString(defaultRoot))));
    }
}

void DeskSettingsDlg::openDataFolder()
{
    const QString root = dataRoot();
    // The folder is created if it is missing, so there is something to open.
    QDir().mkpath(root);
    openOutside(QUrl::fromLocalFile(root));
}

// Asks for a folder, refuses unsuitable ones, asks again if it is not empty, brings the data on
// disk up to date and then starts the copy. Nothing is copied before startDataMove, so each return
// on the way leaves the data where it was.
void DeskSettingsDlg::changeDataFolder()
{
    if (dataMove_) {
        return; // one move at a time
    }
    // The dialogs wait in loops of their own in which the settings centre may
    // be opened anew (this page deleted) or the program asked to end: then
    // nothing is moved.
    const QPointer<DeskSettingsDlg> alive(this);
    const QString picked = g_folderPicker(configGroup, tr("选择配置目录"), QDir::toNativeSeparators(dataRoot()));
    if (picked.isEmpty() || !alive || platform::programEnding()) {
        return;
    }
    // Brings the path to one form before it is compared and stored: on Windows "D:\Data\..\Store\"
    // becomes "D:/Store".
    const QString newPath = QDir::cleanPath(QDir::fromNativeSeparators(picked));
    // A folder that can never take the data is refused before any question
    // (changeDataRoot asks again afterwards: the folder may change meanwhile).
    DataMoveFailure failure;
    // kDataRootMoved means just "this folder may be used" here, as nothing has been moved yet. Any
    // other code goes to applyDataRootChange, which shows the same refusal text as a failed move.
    if (const unsigned refused = checkDataRootChoice(newPath, &failure); refused != kDataRootMoved) {
        applyDataRootChange(refused, failure);
        return;
    }
    const QDir target(newPath);
    // Hidden and system entries count too, so a folder that merely looks empty still brings up the
    // question.
    if (target.exists() && !target.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty()) {
        const auto answer = platform::box::question(configGroup, tr("修改目录"),
                                                    tr("该目录不是空的，同名文件会被覆盖。仍要继续吗？"),
                                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        // alive is tested again because the question waited in its own loop as well; the lines
        // below use members of the page.
        if (answer != QMessageBox::Yes || !alive || platform::programEnding()) {
            return;
        }
    }
    // Settings and database are written out before the copy starts, as the copy works on the
    // files. If the database cannot be written out the move is given up, because the new folder
    // would otherwise get outdated data.
    dataConfig()->Save();
    QString error;
    if (!checkpointUserDatabase(&error)) {
        diagLog(DiagCategory::App, QStringLiteral("[config] data folder move to \"%1\" refused: the database could "
                                                  "not be written out: %2")
                                       .arg(newPath, error));
        platform::box::warning(configGroup, tr("修改目录"), tr("数据落盘失败，请稍后重试：%1").arg(error));
        return;
    }
    startDataMove(newPath);
}

// Starts the worker and returns at once; the outcome arrives through postToApplication. The
// control object is shared by the page, the progress window and the worker: the worker counts
// bytes in it, the others set its cancel flag.
void DeskSettingsDlg::startDataMove(const QString &newPath)
{
    // The copy runs on a worker: the window answers, Cancel stops it, and an
    // end of the program stops it too (the copy made so far is removed).
    auto control = std::make_shared<DataMoveControl>();
    const QString current = dataRoot();
    // Besides keeping the control, a non-null dataMove_ blocks a second move and identifies this
    // one when the result comes back. It must be set before showDataMoveProgress, which takes its
    // weak reference from it.
    dataMove_ = control;
    if (changeFolderButton) {
        changeFolderButton->setEnabled(false);
    }
    showDataMoveProgress();
    diagLog(DiagCategory::App, QStringLiteral("[config] data folder move to \"%1\" started").arg(newPath));
    QPointer<DeskSettingsDlg> self(this);
    // The worker merely carries self along; it is tested and used in the posted function, because
    // the page may be deleted during the copy.
    const bool started = startSettingsThread(
        [self, control, current, newPath] {
            DataMoveFailure failure;
            QString error;
            const unsigned code = moveDataRootFiles(current, newPath, &error, &failure, control.get());
            postToApplication([self, control, current, newPath, code, failure] {
                if (code == kDataRootMoved) {
                    // Recorded: this run keeps to the new folder until it restarts.
                    adoptMovedDataRoot(current, newPath);
                }
                // If the page is gone or no longer holds this move, a successful move is still
                // announced and followed by the restart, without the page. A failure in that case
                // is not reported to the user.
                if (self && self->dataMove_ == control) {
                    self->onDataMoved(code, failure);
                } else if (code == kDataRootMoved && !platform::programEnding()) {
                    tellUser(QCoreApplication::translate("DeskSettingsDlg",
                                                         "配置数据已迁移到：\n%1\n\n程序将重新启动以使用新目录。")
                                 .arg(QDir::toNativeSeparators(dataRoot())));
                    restartSelf();
                }
            });
        },
        [control] { control->cancel.store(true); }); // quitting: nothing is moved
    // The thread could not be started, so nothing was copied. Reporting it as a cancelled move
    // uses the normal ending, which closes the progress window and enables the button again.
    if (!started) {
        dataMove_.reset();
        onDataMoved(kDataRootCancelled, DataMoveFailure());
    }
}

// Null when no move is shown, as the window deletes itself on closing.
QProgressDialog *DeskSettingsDlg::dataMoveProgress() const
{
    return dataMoveProgress_.data();
}

void DeskSettingsDlg::showDataMoveProgress()
{
    // The range is 0 to 1000 rather than bytes, because the dialog takes int values and a byte
    // count could exceed them.
    auto *progress = new QProgressDialog(tr("正在迁移配置数据…"), tr("取消"), 0, 1000, configGroup);
    progress->setWindowTitle(tr("修改目录"));
    progress->setObjectName(QStringLiteral("dvDataMoveProgress"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // Reaching 1000 must not hide or reset the window: the copy's result is still to come, and
    // onDataMoved closes it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    dataMoveProgress_ = progress;
    // A weak reference, so the connections below do not keep the control alive after the move has
    // let go of it.
    const std::weak_ptr<DataMoveControl> watched = dataMove_;
    // Cancelling just sets the flag; the page stays busy until the worker reports back through
    // onDataMoved. Closing the window emits canceled too, so closing it by hand also asks the copy
    // to stop.
    connect(progress, &QProgressDialog::canceled, this, [this, watched] {
        if (const std::shared_ptr<DataMoveControl> control = watched.lock()) {
            control->cancel.store(true);
            if (dataMoveProgress_) {
                dataMoveProgress_->setLabelText(tr("正在取消迁移…"));
            }
        }
    });
    // How far the copy is, looked at a few times a second: the worker only counts.
    auto *poll = new QTimer(progress);
    connect(poll, &QTimer::timeout, progress, [progress, watched] {
        const std::shared_ptr<DataMoveControl> control = watched.lock();
        // After a cancel the polling leaves the label alone; otherwise the next tick would replace
        // the cancelling text with the copied amount.
        if (!control || control->cancel.load()) {
            return;
        }
        const std::uint64_t total = control->totalBytes.load();
        // Both counters change while they are read, so done is held at total and the bar cannot
        // pass its end. With 300 MB of 1200 MB copied the value is 300 * 1000 / 1200 = 250. A
        // total of 0 means the amount is not known yet, and the division is skipped.
        const std::uint64_t done = std::min(control->doneBytes.load(), total);
        if (total > 0) {
            progress->setValue(int(done * 1000 / total));
            progress->setLabelText(tr("正在迁移配置数据… 已复制 %1 / %2")
                                       .arg(formatByteSize(done), formatByteSize(total)));
        }
    });
    poll->start(150);
    progress->show();
}

// Ends the move on the page before anything is shown: the move is released, the progress window
// closed and the button enabled. The notice that follows waits in its own loop, during which the
// page should already be back in its normal state.
void DeskSettingsDlg::onDataMoved(unsigned code, const DataMoveFailure &failure)
{
    dataMove_.reset();
    if (dataMoveProgress_) {
        dataMoveProgress_->close();
    }
    if (changeFolderButton) {
        changeFolderButton->setEnabled(true);
    }
    if (platform::programEnding()) {
        return; // the program ends: nobody to tell; a recorded move is finished by the next start
    }
    applyDataRootChange(code, failure);
}

// Builds the text for a refused or failed move. The moved and cancelled codes do not get this far,
// because applyDataRootChange answers them itself.
QString DeskSettingsDlg::dataMoveRefusalText(unsigned code, const DataMoveFailure &failure) const
{
    const QString folder = QDir::toNativeSeparators(failure.folder);
    // If the chosen folder leads somewhere else, the text names both places, since the refusal may
    // concern the target rather than the path the user picked.
    const QString chosen = failure.leadsTo.isEmpty()
                               ? tr("所选目录：%1").arg(folder)
                               : tr("所选目录：%1（指向 %2）").arg(folder, QDir::toNativeSeparators(failure.leadsTo));
    const bool diskFull = failure.error == platform::kDiskFull;
    const QString reason = failure.error == platform::kOk ? QString() : tr("原因：%1").arg(fileErrorReason(failure.error));
    // Drops empty parts before joining, so a missing reason or file name leaves no blank line.
    const auto lines = [](QStringList parts) {
        parts.removeAll(QString());
        return parts.join(QLatin1Char('\n'));
    };
    switch (code) {
    case kDataRootSame:
        return tr("请选择其他目录：不能和当前配置目录相同。") + QStringLiteral("\n\n") + chosen;
    case kDataRootNested:
        return tr("请选择其他目录：不能放在当前配置目录里面，也不能包含当前配置目录。") + QStringLiteral("\n\n") +
               lines({chosen, tr("当前配置目录：%1").arg(QDir::toNativeSeparators(dataRoot()))});
    case kDataRootNotWritable:
        if (diskFull) {
            return tr("磁盘已满，无法把配置数据迁移到这里。请清理磁盘或换一个位置。") + QStringLiteral("\n\n") + chosen;
        }
        return tr("目录不可写，请换一个位置。") + QStringLiteral("\n\n") + lines({chosen, reason});
    case kDataRootCopyFailed: {
        // A full disk gets its own wording, then any other known error its reason; without an
        // error code a general sentence stands in.
        const QString why = diskFull ? tr("磁盘已满，放不下配置数据。")
                            : failure.error != platform::kOk ? fileErrorReason(failure.error)
                                                             : tr("无法读写目录。");
        const QString item = failure.item.isEmpty()
                                 ? QString()
                                 : tr("正在复制：%1").arg(QDir::toNativeSeparators(failure.item));
        return tr("复制配置数据失败：%1").arg(why) + QStringLiteral("\n\n") +
               lines({tr("目标目录：%1").arg(folder), item});
    }
    case kDataRootRegistryFailed:
        return tr("写入目录设置失败，请检查目录权限。") + QStringLiteral("\n\n") + chosen;
    default:
        // Without a folder in the failure there is nothing to name, so the line with the chosen
        // folder is left out.
        return failure.folder.isEmpty() ? tr("请选择一个有效的目录。")
                                        : tr("请选择一个有效的目录。") + QStringLiteral("\n\n") + chosen;
    }
}

// Tells the user the outcome of a folder choice, whether it was refused before the copy or came
// back from the worker. A successful move ends in a restart; for the other codes the page simply
// carries on.
void DeskSettingsDlg::applyDataRootChange(unsigned code, const DataMoveFailure &failure)
{
    const QString title = tr("修改目录");
    switch (code) {
    case kDataRootMoved:
        refreshDataFolderField();
        platform::box::information(configGroup, tr("配置目录已修改"),
                                   tr("配置数据已迁移到：\n%1\n\n程序将重新启动以使用新目录。")
                                       .arg(QDir::toNativeSeparators(dataRoot())));
        // An end asked for while the notice waited ends the program without
        // a new start; the next start uses the new folder all the same.
        if (!platform::programEnding()) {
            restartSelf();
        }
        return;
    case kDataRootSame:
    case kDataRootNested:
        // Choosing the same or a nested folder is a matter of picking another one, so it is shown
        // as information; the failures in the default branch are warnings.
        platform::box::information(configGroup, title, dataMoveRefusalText(code, failure));
        return;
    case kDataRootCancelled:
        platform::box::information(configGroup, title, tr("已取消迁移：配置数据仍在原来的目录，新目录里没有留下任何内容。"));
        return;
    default:
        platform::box::warning(configGroup, title, dataMoveRefusalText(code, failure));
        return;
    }
}

// Measures the data folder on a worker. It may be called at any time: it does nothing while a
// measurement or clearing runs, before the section is built, or without a data folder.
void DeskSettingsDlg::startStorageMeasure()
{
    const QString root = dataRoot();
    if (busy_ || !totalValueLabel || root.isEmpty()) {
        return;
    }
    busy_ = true;
    clearing_ = false;
    incomplete_ = false;
    // The number travels with the worker and comes back with the result; onMeasured drops a result
    // whose number is no longer the current one.
    const std::uint64_t generation = ++generation_;
    statusCode_ = 0;
    // Makes a reset timer left over from an earlier clearing do nothing; the status line was
    // already put back by the line above.
    ++statusGeneration_;
    updateCacheStatusText();
    updateStorageLabels();
    auto token = std::make_shared<storage_stats::CancelToken>();
    token_ = token;
    QPointer<DeskSettingsDlg> self(this);
    // Copied before the thread starts, so the worker does not read a global that setStorageMeasure
    // may change meanwhile.
    const StorageMeasure measure = g_measure;
    const bool started = startSettingsThread(
        [self, root, token, generation, measure] {
            const storage_stats::AppDataStats stats = measure(root, token.get(), 8000);
            postToApplication([self, token, generation, stats] {
                if (self) {
                    self->onMeasured(generation, token, stats);
                }
            });
        },
        [token] { token->cancel.store(true); }); // quitting: the walk's result is of no use
    // No result will come, so busy_ is cleared here or later measurements would be refused for
    // good. The labels return to the previous sizes, or to a dash if there were none.
    if (!started) {
        busy_ = false;
        updateStorageLabels();
    }
}

// Takes over the result of a measurement, including one cut short: its partial sizes are kept and
// incomplete_ makes the labels say so.
void DeskSettingsDlg::onMeasured(std::uint64_t generation, const std::shared_ptr<storage_stats::CancelToken> &token,
                                 const storage_stats::AppDataStats &stats)
{
    if (generation != generation_) {
        return;
    }
    busy_ = false;
    clearing_ = false;
    measured_ = true;
    incomplete_ = !stats.complete;
    totalBytes_ = nonNegative(stats.total_bytes);
    cacheBytes_ = nonNegative(stats.cache_bytes);
    updateStorageLabels();
    // Cut short by hiding the window, which is shown again by now: that
    // show found the measurement still running, so measure once more.
    QWidget *window = dialogParent();
    // busy_ is already false here, which startStorageMeasure needs. Without the visibility test a
    // cancelled measurement would start again behind a hidden window.
    if (token->cancel.load() && window && window->isVisible()) {
        startStorageMeasure();
    }
}

// Stops a measurement but leaves a running clearing alone. busy_ stays set until the worker's
// result arrives in onMeasured, so no second walk begins beside the one that is stopping.
void DeskSettingsDlg::cancelStorageMeasure()
{
    if (busy_ && !clearing_ && token_) {
        token_->cancel.store(true);
    }
}

// Asks, clears the caches on a worker and measures again in the same run. The question shows the
// size from the last measurement, which is why one must have finished and found some cache.
void DeskSettingsDlg::OnClearCacheClicked()
{
    if (busy_ || !measured_ || cacheBytes_ == 0) {
        return;
    }
    const QPointer<DeskSettingsDlg> alive(this);
    const auto answer = platform::box::question(
        configGroup, tr("清理缓存"),
        tr("将清理 %1 缓存（新闻、天气、更新安装包、回滚备份、更新日志、崩溃转储和诊断文件）。\n\n"
           "清理后将失去上一次更新的回滚备份；桌面布局、主题、模块和所有设置不会被删除。\n"
           "正在使用的文件会自动跳过。")
            .arg(formatByteSize(cacheBytes_)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // alive is tested before busy_, as busy_ belongs to a page that may have been deleted while
    // the question was open.
    if (answer != QMessageBox::Yes || !alive || busy_) {
        return; // declined, this page went, or a measurement began meanwhile
    }
    busy_ = true;
    // Set together with busy_ to mark a clearing: the labels keep the old sizes instead of the
    // calculating text, and cancelStorageMeasure does not touch this token.
    clearing_ = true;
    const std::uint64_t generation = ++generation_;
    auto token = std::make_shared<storage_stats::CancelToken>();
    token_ = token;
    updateStorageLabels();
    const QString root = dataRoot();
    QPointer<DeskSettingsDlg> self(this);
    const bool started = startSettingsThread(
        [self, root, token, generation] {
            // The diagnostics writer closes its files first, so no log line goes
            // into a file the clearing removes; it opens new ones on its next line.
            flushDiagLog();
            const storage_stats::AppCacheClearResult cleared =
                storage_stats::clearAppCaches(root, token.get(), 30000);
            // The folder is measured again rather than the removed bytes subtracted, so the labels
            // show what is really left, including files that were skipped.
            const storage_stats::AppDataStats stats = storage_stats::measureAppData(root, token.get(), 8000);
            postToApplication([self, generation, cleared, stats] {
                if (self) {
                    self->onCleared(generation, cleared, stats);
                }
            });
        },
        // Quitting: the clearing stops between two files; what is left is
        // cache the next clearing removes.
        [token] { token->cancel.store(true); });
    if (!started) {
        busy_ = false;
        clearing_ = false;
        updateStorageLabels();
    }
}

// Takes over the sizes measured after the clearing, then shows what was removed for a while before
// the status line returns to its usual text.
void DeskSettingsDlg::onCleared(std::uint64_t generation, const storage_stats::AppCacheClearResult &cleared,
                                const storage_stats::AppDataStats &stats)
{
    if (generation != generation_) {
        return;
    }
    measured_ = true;
    busy_ = false;
    clearing_ = false;
    incomplete_ = !stats.complete;
    totalBytes_ = nonNegative(stats.total_bytes);
    cacheBytes_ = nonNegative(stats.cache_bytes);
    updateStorageLabels();

    const bool removed = cleared.removed_bytes > 0;
    const bool inUse = cleared.skipped > 0;
    // A running update takes precedence over skipped files. Without one, 5 MB removed and 2 files
    // skipped gives code 2, the same with none skipped gives 1, nothing removed but 2 skipped
    // gives 5, and neither gives 6.
    if (cleared.update_busy) {
        statusCode_ = removed ? 4 : 3;
    } else if (removed) {
        statusCode_ = inUse ? 2 : 1;
    } else {
        statusCode_ = inUse ? 5 : 6;
    }
    const std::uint64_t statusGeneration = ++statusGeneration_;
    removedBytes_ = nonNegative(cleared.removed_bytes);
    inUseCount_ = cleared.skipped;
    updateCacheStatusText();
    // The timer resets the text if no newer status has replaced it. If this clearing got number 4
    // and another one made it 5 before the delay ran out, the first timer finds 5 and leaves the
    // newer message standing.
    QTimer::singleShot(g_statusResetMs, this, [this, statusGeneration] {
        if (statusGeneration_ == statusGeneration) {
            statusCode_ = 0;
            updateCacheStatusText();
        }
    });
}

// Derives both sizes and the button from the state flags, so it is called after each change to
// them. The order of the tests matters: a running measurement hides older sizes, and "no result
// yet" comes before "incomplete".
void DeskSettingsDlg::updateStorageLabels()
{
    if (!totalValueLabel) {
        return;
    }
    QString total;
    QString cache;
    if (busy_ && !clearing_) {
        total = cache = tr("计算中…");
    } else if (!measured_) {
        total = cache = QStringLiteral("—");
    } else if (incomplete_) {
        total = tr("统计未完成");
        cache = cacheSizeText(cacheBytes_);
    } else {
        total = formatByteSize(totalBytes_);
        cache = formatByteSize(cacheBytes_);
    }
    totalValueLabel->setText(total);
    cacheValueLabel->setText(cache);
    clearCacheButton->setText(clearing_ ? tr("清理中…") : tr("清理"));
    // Clearing is offered when nothing is running and the last measurement found cache, the same
    // conditions OnClearCacheClicked tests again.
    clearCacheButton->setEnabled(!busy_ && measured_ && cacheBytes_ != 0);
}

// Composes the line from the status code and the kept numbers each time, so it can be called after
// a language change and gives the same message in the new language.
void DeskSettingsDlg::updateCacheStatusText()
{
    if (!cacheStatusLabel) {
        return;
    }
    QString text;
    switch (statusCode_) {
    case 1: text = tr("已清理 %1。").arg(formatByteSize(removedBytes_)); break;
    case 2: text = tr("已清理 %1，%2 个文件正在使用已跳过。").arg(formatByteSize(removedBytes_)).arg(inUseCount_); break;
    case 3: text = tr("更新正在进行，安装包和回滚备份已跳过；更新结束后可再清理。"); break;
    case 4: text = tr("已清理 %1；更新正在进行，安装包和回滚备份已跳过。").arg(formatByteSize(removedBytes_)); break;
    case 5: text = tr("没有可清理的缓存，%1 个文件正在使用。").arg(inUseCount_); break;
    case 6: text = tr("没有可清理的缓存。"); break;
    // Code 0, the resting state, explains what counts as cache and what clearing it costs.
    default:
        text = tr("缓存包括新闻、天气、更新安装包与回滚备份、更新日志、崩溃转储和诊断文件；清理不会影响桌面布局、主题、模块和设置，"
                  "但会失去上一次更新的回滚备份。");
        break;
    }
    cacheStatusLabel->setText(text);
}
