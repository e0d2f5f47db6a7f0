// The update section of the about page: the check through the updater
// program, the card's four states, ignoring a version, and the red dot on
// the about row while a new version waits.
#include "dovrel/settings/DeskSettingsDlg.h"

#include "dovrel/core/base/ChildRuns.h"
#include "dovrel/core/base/GuardedRun.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/ui/TextRoom.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// In milliseconds, so two minutes by default, and shared by all instances of the dialog.
int g_checkTimeoutMs = 120000;
// Set on a run that the timer ended, so that onCheckFinished treats it as failed whatever its exit
// code says.
const char *const kTimedOutProperty = "dvCheckTimedOut";

// A key that was never written gives an empty string, which the callers read as "not known".
QString updateValue(const char *key)
{
    return dataConfig()->value(QLatin1String("update/") + QLatin1String(key)).toString();
}

bool updateAvailable()
{
    return dataConfig()->value(QStringLiteral("update/available"), false).toBool();
}

void writeUpdateValue(const char *key, const QVariant &value)
{
    CDataConfig *config = dataConfig();
    config->setValue(QLatin1String("update/") + QLatin1String(key), value);
    config->sync();
}

} // namespace

// Applies to checks started afterwards; a check already running keeps the limit its timer was
// started with.
void DeskSettingsDlg::setUpdateCheckTimeout(int ms)
{
    g_checkTimeoutMs = ms;
}

// Starts the check and returns at once. The button stays disabled until onCheckFinished or
// onCheckFailed enables it again, so two checks cannot be started from it at the same time. A
// missing updater is reported before anything on the card changes.
void DeskSettingsDlg::onCheckUpdateClicked()
{
    const QString updater = updaterProgramPath();
    if (!QFile::exists(updater)) {
        platform::box::warning(dialogParent(), QCoreApplication::translate("GlobalStrings", "Dovrel"),
                               tr("未找到更新程序 dvupdate.exe，请重新安装。"), QMessageBox::Ok);
        return;
    }
    if (checkUpdateButton) {
        checkUpdateButton->setEnabled(false);
    }
    if (updateStatusLabel) {
        updateStatusLabel->setText(tr("正在检查更新…"));
    }
    // Removes the previous result, so that a run which writes nothing is not judged by old data.
    QFile::remove(lastCheckJsonPath());
    auto *process = newChildRun(this, QStringLiteral("update check run"));
    process->setProgram(updater);
    process->setArguments(updateCheckArguments(lastCheckJsonPath()));
    connect(process, &GuardedRun::finished, this,
            [this, process](int, QProcess::ExitStatus) { onCheckFinished(process); });
    connect(process, &GuardedRun::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A program that cannot be started reports no finish, so this is its one way back to an
        // enabled button. Other errors are left to the finished handler, which would otherwise
        // handle the same run a second time.
        if (error == QProcess::FailedToStart) {
            onCheckFailed(process);
        }
    });
    // A hung updater must not keep "检查更新" disabled until the window closes.
    QTimer::singleShot(g_checkTimeoutMs, process, [process] {
        // The run is also the timer's context object: once it has been deleted, the timer does not
        // fire.
        if (process->state() != QProcess::NotRunning) {
            // Must be set before the run is ended, because ending it can lead straight to
            // onCheckFinished, which reads the mark.
            process->setProperty(kTimedOutProperty, true);
            endChildRun(process);
        }
    });
    process->start();
}

// Accepts a result only if the run was not timed out, ended normally with an accepted exit code,
// left a readable file, and that file reports success. The run is released with deleteLater
// because it is still emitting the signal that led here, and its state is read further down.
void DeskSettingsDlg::onCheckFinished(GuardedRun *process)
{
    process->deleteLater();
    if (checkUpdateButton) {
        checkUpdateButton->setEnabled(true);
    }
    UpdateCheckResult result;
    // A run that failed may have left an earlier run's result file behind.
    const bool ran = process->exitStatus() == QProcess::NormalExit && updateCheckRan(process->exitCode());
    if (process->property(kTimedOutProperty).toBool() || !ran || !readLastCheckResult(result) || !result.ok) {
        // Only the failure mark is stored; the version, notes and check time of the last
        // successful check stay, so an update found earlier is still on offer.
        writeUpdateValue("check-failed", true);
        if (updateStatusLabel) {
            updateStatusLabel->setText(tr("检查更新失败，请稍后再试。"));
        }
        return;
    }
    writeUpdateValue("available", result.available);
    writeUpdateValue("latest-version", result.version);
    writeUpdateValue("latest-notes", result.notes);
    writeUpdateValue("installed-version", result.installed);
    writeUpdateValue("check-time", QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    writeUpdateValue("check-failed", false);
    recordVersionHistory(result.version, result.notes);
    recordUpdateCheckTime();
    // Comes last because the card is drawn from the stored values, not from `result`.
    refreshUpdateCard();
}

// Handles a run that never started, so there is no exit code or result file to look at. As with
// any failed check, the values of the last successful one stay stored.
void DeskSettingsDlg::onCheckFailed(GuardedRun *process)
{
    process->deleteLater();
    if (checkUpdateButton) {
        checkUpdateButton->setEnabled(true);
    }
    writeUpdateValue("check-failed", true);
    if (updateStatusLabel) {
        updateStatusLabel->setText(tr("检查更新失败，请稍后再试。"));
    }
}

void DeskSettingsDlg::onUpdateInstallClicked()
{
    launchUpdaterUi(dialogParent());
}

// Works as a switch. With 2.0 as the latest version, the first click stores "2.0" as ignored and
// the next one stores an empty string. When 2.1 is found later it no longer matches the stored
// version, so the reminder returns without a click.
void DeskSettingsDlg::onUpdateIgnoreClicked()
{
    const QString latest = updateValue("latest-version");
    const bool ignored = !latest.isEmpty() && updateValue("ignored-version") == latest;
    writeUpdateValue("ignored-version", ignored ? QString() : latest);
    refreshUpdateCard();
}

void DeskSettingsDlg::setUpdateStatusHighlight(bool on)
{
    if (!updateStatusLabel) {
        return;
    }
    const auto px = [this](int n) { return int(std::round(n * scale_)); };
    updateStatusLabel->setStyleSheet(
        on ? QStringLiteral("background: rgba(214,158,46,20); color:#9A6700; border: 1px solid rgba(154,103,0,45); "
                            "border-radius: %1px; padding: %2px %3px;")
                 .arg(px(8))
                 .arg(px(6))
                 .arg(px(10))
           : QStringLiteral("color:#6B7280;"));
}

// Derives the whole card from the stored values, so it can be called after any change to them and
// when the page is first built.
void DeskSettingsDlg::refreshUpdateCard()
{
    // Done before the label is checked, because the dot depends on the navigation row and not on
    // the card.
    refreshUpdateDot();
    if (!updateStatusLabel) {
        return;
    }
    const bool available = updateAvailable();
    const QString latest = updateValue("latest-version");
    const QString checkTime = updateValue("check-time");
    const QString ignored = updateValue("ignored-version");
    // A failed last check proves nothing about being current.
    const bool lastCheckFailed = dataConfig()->value(QStringLiteral("update/check-failed"), false).toBool();
    enum { New, Ignored, Current, Failed, Never } state = Never;
    // The order of the tests sets the priority. A known new version outranks a failed check, and a
    // failed check outranks an older success. An available update without a version number cannot
    // be offered and falls through to the later cases.
    if (available && !latest.isEmpty()) {
        state = ignored == latest ? Ignored : New;
    } else if (lastCheckFailed) {
        state = Failed;
    } else if (!checkTime.isEmpty()) {
        state = Current;
    }
    QString text;
    switch (state) {
    case New:
        text = tr("发现新版本：v%1").arg(latest);
        if (!checkTime.isEmpty()) {
            text += QStringLiteral("  (") + tr("检查时间：%1").arg(checkTime) + QLatin1Char(')');
        }
        break;
    case Ignored: text = tr("已忽略 v%1 的更新提醒。").arg(latest); break;
    case Current: text = tr("当前已是最新版本(检查时间：%1)").arg(checkTime); break;
    case Failed: text = tr("上次检查更新没有成功（可能是网络不通），请点击「检查更新」再试一次。"); break;
    case Never: text = tr("尚未检查过更新。"); break;
    }
    updateStatusLabel->setText(text);
    setUpdateStatusHighlight(state == New);
    if (installUpdateButton) {
        installUpdateButton->setVisible(state == New);
        if (state == New) {
            installUpdateButton->setText(tr("立即更新 v%1").arg(latest));
        }
    }
    if (ignoreUpdateButton) {
        // The same button ignores a version and takes that back, so its text has to follow the
        // state to match what onUpdateIgnoreClicked will do next.
        ignoreUpdateButton->setVisible(state == New || state == Ignored);
        if (state == New) {
            ignoreUpdateButton->setText(tr("忽略此版本"));
        } else if (state == Ignored) {
            ignoreUpdateButton->setText(tr("恢复提醒"));
        }
    }
}

// Shows the dot under the same condition that makes the card report a new version: available, with
// a known number, and not ignored. The row's tooltip is set and cleared along with it.
void DeskSettingsDlg::refreshUpdateDot()
{
    if (!navList_ || !aboutRow_) {
        return;
    }
    const QString latest = updateValue("latest-version");
    const bool wanted = updateAvailable() && !latest.isEmpty() && latest != updateValue("ignored-version");
    if (!wanted) {
        if (updateDot) {
            updateDot->hide();
        }
        aboutRow_->setData(Qt::ToolTipRole, QString());
        return;
    }
    // Created when first needed and from then on just hidden and shown, so its signal connection
    // is made once.
    if (!updateDot && !createUpdateDot()) {
        return;
    }
    const QString tip = tr("有新版本 v%1 可用").arg(latest);
    updateDot->setToolTip(tip);
    updateDot->show();
    updateDot->raise();
    placeUpdateDot();
    // Placed a second time from the event loop, because a layout still pending now can move the
    // row afterwards.
    QTimer::singleShot(0, this, [this] { placeUpdateDot(); });
    aboutRow_->setData(Qt::ToolTipRole, tip);
}

bool DeskSettingsDlg::createUpdateDot()
{
    if (!navList_ || !navList_->viewport()) {
        return false;
    }
    auto *dot = new QLabel(navList_->viewport());
    dot->setObjectName(QStringLiteral("aboutUpdateDot"));
    // Lets clicks on the dot reach the row beneath it.
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    const double b = scale_ > 0 ? scale_ : 1.0;
    // The diameter is in device pixels and at least 9. At a scale of 1.5, 13.5 rounds to 14, and
    // the label side below becomes 14 / 1.5, rounded to 9.
    const int d = std::max(9, int(std::round(9 * b)));
    QPixmap pixmap(d, d);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is used. The pen is centred on the
        // outline, so the circle is inset by half its width to keep the white ring inside the
        // pixmap.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double p = std::max(1.0, d * 0.14);
        painter.setPen(QPen(Qt::white, p));
        painter.setBrush(QColor(0xFF, 0x3B, 0x30));
        painter.drawEllipse(QRectF(p / 2, p / 2, d - p, d - p));
    }
    pixmap.setDevicePixelRatio(b);
    dot->setPixmap(pixmap);
    const int side = int(std::round(d / b));
    dot->setFixedSize(side, side);
    navList_->viewport()->installEventFilter(this);
    // The dot is a child of the viewport and not part of the row, so its place is worked out again
    // after scrolling.
    connect(navList_->verticalScrollBar(), &QScrollBar::valueChanged, this, &DeskSettingsDlg::placeUpdateDot);
    updateDot = dot;
    return true;
}

void DeskSettingsDlg::placeUpdateDot()
{
    if (!updateDot || !navList_ || !aboutRow_) {
        return;
    }
    const QRect r = navList_->visualItemRect(aboutRow_);
    // A row without a visible rectangle offers nothing to align with, so the dot stays where it
    // is.
    if (!r.isValid() || r.isEmpty()) {
        return;
    }
    // Describes the row to the style the way an item view would, to learn where its text begins.
    // The icon size matters because the text starts after the icon.
    QStyleOptionViewItem option;
    option.initFrom(navList_);
    option.rect = r;
    option.font = navList_->font();
    option.text = aboutRow_->text();
    option.decorationSize = navList_->iconSize();
    option.textElideMode = Qt::ElideNone;
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const QRect t = navList_->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, navList_);
    const QFontMetrics metrics(navList_->font());
    const int w = textRoom(navList_->font(), aboutRow_->text());
    const int h = metrics.height();
    const int dotSide = updateDot->width();
    // Centres the dot on the end of the text: with the text starting at 40 and 60 wide, a dot of 9
    // goes to 96. In a viewport 100 wide the next line pulls it back to 91, so it is not cut off.
    int x = t.left() + w - dotSide / 2;
    x = std::min(x, std::max(0, navList_->viewport()->width() - dotSide));
    x = std::max(0, x);
    // Centres the dot roughly on the top edge of the text, one scaled pixel lower. For a row at 80
    // with height 40, text height 16, a dot of 9 and scale 1 this gives 80 + 12 - 4 + 1 = 89.
    const int y = std::max(0, r.top() + (r.height() - h) / 2 - dotSide / 2 + int(std::round(scale_)));
    updateDot->move(x, y);
}

