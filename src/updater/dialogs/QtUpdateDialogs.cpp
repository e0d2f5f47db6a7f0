/*
 * Shows the updater's prompt, message boxes and download window with Qt Widgets. Whatever opens a
 * window calls ensureApplication first and has a fallback for when that returns false. The
 * download calls share progress_ and started_: createDownloadProgressDialog sets both,
 * reportDownloadProgress moves the bar and estimates the time left from them, and
 * closeDownloadProgressDialog deletes the window. The download window has no exec of its own here,
 * so it repaints and hears its cancel button through the processEvents calls made while creating,
 * reporting and asking.
 */
#include "updater/dialogs/QtUpdateDialogs.h"

#include "platform/gui/FocusRing.h"
#include "platform/gui/ToolkitTranslation.h"
#include "platform/gui/fit/WindowFitter.h"
#include "shared/update/settings/UpdateLog.h"
#include "updater/dialogs/UpdatePromptDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

namespace updater {

namespace {

// QProgressDialog counts in int, which a byte count can exceed, so progress is scaled to
// thousandths.
constexpr int kProgressSteps = 1000;

// The captions the run passes in, translated here.
const char *const kCaptions[] = {
    QT_TRANSLATE_NOOP("UpdateDialogs", "检查更新失败"),     QT_TRANSLATE_NOOP("UpdateDialogs", "检查更新"),
    QT_TRANSLATE_NOOP("UpdateDialogs", "下载失败"),         QT_TRANSLATE_NOOP("UpdateDialogs", "无法安装更新"),
    QT_TRANSLATE_NOOP("UpdateDialogs", "更新需要管理员权限"), QT_TRANSLATE_NOOP("UpdateDialogs", "更新清单无效"),
    QT_TRANSLATE_NOOP("UpdateDialogs", "安装更新失败"),     QT_TRANSLATE_NOOP("UpdateDialogs", "更新后启动失败"),
};

// The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup misses and Qt gives
// back the source text.
QString trDialogs(const char *text)
{
    return QCoreApplication::translate("UpdateDialogs", text);
}

// Matches the caption by content against kCaptions. One that is not in the table is shown
// untranslated, so a new caption has to be added there too.
QString captionText(const std::string &caption)
{
    for (const char *known : kCaptions) {
        if (caption == known)
            return trDialogs(known);
    }
    return QString::fromStdString(caption);
}

} // namespace

// Harmless after an earlier close, because progress_ is null by then.
QtUpdateDialogs::~QtUpdateDialogs()
{
    closeDownloadProgressDialog();
}

bool QtUpdateDialogs::ensureApplication()
{
    if (!QApplication::instance()) {
        // QApplication ends the process when it finds no display to connect to, so this is tested
        // beforehand. One of the three variables is enough; QT_QPA_PLATFORM counts because it can
        // name a platform that needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return false;
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // hence static storage.
        static int argc = 1;
        static char name[] = "dvupdate";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives until the process ends
    }
    // An application object made elsewhere may be a plain QCoreApplication, which cannot carry
    // widgets.
    if (!qobject_cast<QApplication *>(QApplication::instance()))
        return false;
    // The boxes' stock buttons speak Chinese like the updater's own texts.
    platform::installChineseToolkitTexts();
    // This function runs before each dialog, so the install calls around here are repeated and
    // must tolerate that.
    platform::installFocusRing();
    // Its windows lie wholly on a screen, whatever the screens do.
    platform::installWindowFitter();
    return true;
}

PromptAnswer QtUpdateDialogs::showUpdatePrompt(const std::string &version, const std::string &notes)
{
    if (!ensureApplication()) {
        update_engine::logLine("WARN", "update prompt cannot be shown: later");
        return PromptAnswer::Later;
    }
    UpdatePromptDialog dialog(QString::fromStdString(version), QString::fromStdString(notes));
    // Blocks in its own event loop until a button is clicked or the window is closed.
    dialog.exec();
    return dialog.answer();
}

void QtUpdateDialogs::showMessageBox(BoxIcon icon, const std::string &caption, const std::string &text)
{
    // Logged ahead of the display check, so the text is kept even when no box can appear.
    update_engine::logLine("WARN", "box %s: %s", caption.c_str(), text.c_str());
    if (!ensureApplication())
        return;
    const QMessageBox::Icon qtIcon = icon == BoxIcon::Error     ? QMessageBox::Critical
                                     : icon == BoxIcon::Warning ? QMessageBox::Warning
                                                                : QMessageBox::Information;
    QMessageBox box(qtIcon, captionText(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

bool QtUpdateDialogs::createDownloadProgressDialog()
{
    if (!ensureApplication())
        return false;
    // A window left from an earlier download is deleted first; overwriting progress_ would leak
    // it.
    closeDownloadProgressDialog();
    progress_ = new QProgressDialog(trDialogs("连接服务器…"), trDialogs("取消"), 0, kProgressSteps);
    progress_->setWindowTitle(trDialogs("正在下载更新"));
    // Room for the longest line it shows, so that no text is cut as it changes.
    progress_->setMinimumWidth(progress_->fontMetrics().horizontalAdvance(trDialogs("下载完成，正在校验更新包…")) * 3 / 2);
    // With the default minimum duration Qt would hold the window back for some seconds.
    progress_->setMinimumDuration(0);
    // By default the dialog resets and hides itself at the maximum value. Both switches are off so
    // that it stays up while the package is being verified.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setValue(0);
    progress_->show();
    started_ = std::chrono::steady_clock::now();
    QApplication::processEvents();
    return true;
}

bool QtUpdateDialogs::reportDownloadProgress(std::uint64_t done, std::uint64_t total)
{
    // Having no window is no reason to stop: true means go on.
    if (!progress_)
        return true;
    if (total == 0 || done > total) {
        // The server did not state the size: a busy bar, not a full one from the first bytes on.
        progress_->setRange(0, 0);
        progress_->setLabelText(trDialogs("正在下载…"));
    } else {
        progress_->setRange(0, kProgressSteps);
        // The product is formed in 64 bits before the division. With 3,000,000 of 12,000,000 bytes
        // done this gives 250 of 1000 steps. The total is not zero in this branch.
        progress_->setValue(int(done * kProgressSteps / total));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        if (done == total) {
            // Every byte is in; the package is checked before the window closes.
            progress_->setLabelText(trDialogs("下载完成，正在校验更新包…"));
        } else if (done > 0 && seconds >= 1.0) {
            // Assumes the average speed so far holds. After 10 s with 25 of 100 MB done, 10 * 75 /
            // 25 gives 30 s left. The branch waits for a full second and at least one byte, which
            // avoids wild early figures and a division by zero.
            const double left = seconds * double(total - done) / double(done);
            progress_->setLabelText(trDialogs("剩余时间约 %1 秒").arg(qRound(left)));
        } else {
            progress_->setLabelText(trDialogs("正在下载…"));
        }
    }
    // A click on cancel is only delivered here, so wasCanceled is read afterwards.
    QApplication::processEvents();
    return !progress_->wasCanceled();
}

bool QtUpdateDialogs::downloadCancelled()
{
    if (!progress_)
        return false;
    QApplication::processEvents();
    return progress_->wasCanceled();
}

void QtUpdateDialogs::closeDownloadProgressDialog()
{
    if (progress_) {
        progress_->close();
        // progress_ is a QPointer and turns null by itself on the delete.
        delete progress_;
    }
}

} // namespace updater
