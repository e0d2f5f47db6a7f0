// Renaming items in place, new folders and files made for this tab, and the
// scroll bar that shows only while the pointer is over the tab.
#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/core/ui/TextRoom.h"
#include "dovrel/items/files/FileActionInfo.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "dovrel/items/verbs/ItemRename.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gui/NestedLoop.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The suffix a shortcut keeps through a rename (".desktop" or ".lnk"), else "".
QString boxShortcutSuffix(const QString &path)
{
    for (const QString &suffix : {QStringLiteral(".desktop"), QStringLiteral(".lnk")}) {
        if (path.endsWith(suffix, Qt::CaseInsensitive)) {
            return path.right(suffix.size());
        }
    }
    return QString();
}

QString renameKey(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
}

// Tells the hub about files this list makes (before and after the change).
class BoxFileAnnouncement {
public:
    BoxFileAnnouncement(const QStringList &sources, const QString &dest, const QPoint &hint, DeskBoxList *receiver,
                        bool withNotifier)
        : sources_(sources), dest_(dest)
    {
        IBoxHub *hub = boxHub();
        notify_ = hub && deskWindowAlive.load() ? hub->newFileNotify() : nullptr;
        action_.single = true;
        action_.notify = withNotifier ? notify_ : nullptr;
        action_.pos = hint;
        action_.setReceiver(receiver);
        if (notify_) {
            notify_->OnFilesCreating(sources_, dest_, action_);
        }
    }
    void done(int result)
    {
        if (notify_) {
            notify_->OnFilesCreated(sources_, dest_, action_, result);
        }
    }

private:
    QStringList sources_;
    QString dest_;
    FileActionInfo action_;
    INewFileNotify *notify_ = nullptr;
};

} // namespace

QRect DeskBoxList::renameEditorRect(const QListWidgetItem *it) const
{
    const BoxGridItem *record = recordOf(it);
    if (!record) {
        return QRect();
    }
    const QRect r = visualItemRect(it);
    const QFontMetrics fm(font());
    const double s = scale_;
    if (viewType_ == kBoxSmallView) {
        const int left = r.x() + iconSize_.width() + 5;
        const QRect text = fm.boundingRect(QRect(QPoint(left, r.y()), QPoint(r.right() - 1, r.bottom() - 1)),
                                           Qt::TextSingleLine, record->name);
        const int top = r.y() + (r.height() - text.height() - 3) / 2;
        return QRect(left, top, text.width() + 10, text.height() + 2);
    }
    const QString label = record->labelText.isEmpty() ? record->name : record->labelText;
    const int w = textRoom(font(), label);
    const int least = static_cast<int>(std::lround(56 * s));
    const int width =
        std::max(least, std::min(std::max(least, r.width() + 8), w + static_cast<int>(std::lround(12 * s)) + 2));
    const int centre = (record->renameRect.left() + record->renameRect.right()) / 2;
    return QRect(r.x() + centre - width / 2, r.y() + record->renameRect.top() - 1, width,
                 fm.height() + std::max(static_cast<int>(std::lround(3 * s)), 1));
}

void DeskBoxList::renameItem(QListWidgetItem *it)
{
    const BoxGridItem *record = recordOf(it);
    if (!record) {
        return;
    }
    const QString oldPath = record->path;
    // A file its folder keeps cannot take a new name: say so before the editor opens.
    if (!oldPath.isEmpty() && itemsThatMayGoOrSay(FileAction::Rename, {oldPath}, messageParentFor(this)).isEmpty()) {
        return;
    }
    const QRect local = renameEditorRect(it);
    const QPoint hint = viewType_ == kBoxSmallView ? visualItemRect(it).topLeft() : local.topLeft();
    // The editor waits in a loop of its own in which the row, the list and
    // the file may go: it is a child of the list (and goes with it), and
    // what it renames is the path taken now. A file gone meanwhile gets the
    // box of a rename that failed for it.
    platform::LoopWindow<RenameDlg> dialog(QRect(viewport()->mapToGlobal(local.topLeft()), local.size()), it->text(),
                                           font(), this);
    dialog->scale = scale_;
    // The editor follows the row of that file: the box moved (a change of
    // the screens fits it anew) carries the name with it.
    const QPointer<DeskBoxList> self(this);
    dialog->followAnchor(viewport(), [self, oldPath]() -> QRect {
        if (!self) {
            return {};
        }
        for (int row = 0; row < self->count(); ++row) {
            QListWidgetItem *now = self->item(row);
            const BoxGridItem *shown = self->recordOf(now);
            if (shown && shown->path == oldPath) {
                const QRect at = self->renameEditorRect(now);
                return QRect(self->viewport()->mapToGlobal(at.topLeft()), at.size());
            }
        }
        return {};
    });
    it = nullptr;
    record = nullptr;
    if (platform::runDialog(dialog.get(), this) != QDialog::Accepted) {
        return;
    }
    renameFileTo(oldPath, dialog->editor->toPlainText(), hint);
}

bool DeskBoxList::renameFileTo(const QString &oldPath, const QString &newName, const QPoint &hint)
{
    const QString dir = QFileInfo(oldPath).absolutePath();
    const QString newPath = dir + QLatin1Char('/') + newName + boxShortcutSuffix(oldPath);
    // Over the list, by the size the box shows with.
    const QRect over(mapToGlobal(QPoint(0, 0)), size());
    // Another entry of that name (a dangling link, a file whose name differs
    // only in case) is never replaced.
    if (renameTargetTaken(oldPath, newPath)) {
        showNameTakenBox(this, over);
        return false;
    }
    BoxFileAnnouncement announcement({oldPath}, newPath, hint, this, true);
    // One that appeared meanwhile is not replaced either.
    const RenameResult result = renameWithoutReplacing(oldPath, newPath);
    announcement.done(result.outcome == RenameOutcome::Renamed ? 0 : 1);
    switch (result.outcome) {
    case RenameOutcome::Renamed: return true;
    case RenameOutcome::NameTaken: showNameTakenBox(this, over); return false;
    case RenameOutcome::Failed: break;
    }
    platform::box::warning(messageParentFor(this), QCoreApplication::translate("GlobalStrings", "Dovrel"),
                           renameFailureText(oldPath, result.error), QMessageBox::Ok);
    return false;
}

void DeskBoxList::createNewFolder()
{
    const QString path = uniqueFilePath(desktopFolderPath() + QLatin1Char('/') + tr("新建文件夹"));
    BoxFileAnnouncement announcement({}, path, QPoint(), this, false);
    const platform::Error made = makeNewEntryOrSay(path, true, messageParentFor(this));
    announcement.done(int(made));
    if (made == platform::kOk) {
        renameWhenPresent(path);
    }
}

void DeskBoxList::createNewFile(const QString &typeName, const QString &extension)
{
    std::string templ;
    const std::string key = extension.toStdString() + "\\ShellNew";
    platform::Registry::getString(platform::Hive::ClassesRoot, key, "FileName", templ);
    if (templ.empty()) {
        platform::Registry::getString(platform::Hive::ClassesRoot, key, "FileName.old", templ);
    }
    QString templatePath = QString::fromStdString(templ);
    if (!templatePath.isEmpty() && QFileInfo(templatePath).isRelative()) {
        templatePath = QString::fromStdString(platform::homeDir()) + QStringLiteral("/Templates/") + templatePath;
    }
    const QString path = uniqueFilePath(
        QStringLiteral("%1/%2 %3%4").arg(desktopFolderPath(), tr("新建"), typeName, extension));
    BoxFileAnnouncement announcement({}, path, QPoint(), this, false);
    if (!templatePath.isEmpty() && QFileInfo(templatePath).isFile()) {
        async::CopyOneFile(templatePath, path); // a copy that fails says so itself
    } else if (const platform::Error made = makeNewEntryOrSay(path, false, messageParentFor(this));
               made != platform::kOk) {
        announcement.done(int(made));
        return;
    }
    renameWhenPresent(path);
}

void DeskBoxList::createFromTemplate(const QString &templatePath)
{
    if (!QFileInfo(templatePath).isFile()) {
        // Gone since the menu listed it.
        showFileActionFailure(messageParentFor(this), FileAction::Create, {templatePath}, platform::kFileNotFound);
        return;
    }
    const QString path = uniqueFilePath(desktopFolderPath() + QLatin1Char('/') + QFileInfo(templatePath).fileName());
    BoxFileAnnouncement announcement({}, path, QPoint(), this, false);
    async::CopyOneFile(templatePath, path);
    renameWhenPresent(path);
}

void DeskBoxList::renameWhenPresent(const QString &path)
{
    if (path.isEmpty()) {
        return;
    }
    const QString key = renameKey(path);
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("renameWhenPresent"));
    timer->setInterval(100);
    auto ticks = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, key, ticks] {
        for (int row = 0; row < count(); ++row) {
            const BoxGridItem *record = recordOf(item(row));
            if (record && renameKey(record->path) == key) {
                timer->stop();
                timer->deleteLater();
                setCurrentItem(item(row));
                renameItem(item(row));
                return;
            }
        }
        if (++*ticks >= 50) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void DeskBoxList::enterEvent(QEvent *event)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QListWidget::enterEvent(event);
}

void DeskBoxList::leaveEvent(QEvent *event)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QListWidget::leaveEvent(event);
}
