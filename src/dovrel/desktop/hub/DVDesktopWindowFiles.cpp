// The hub's commands that change files in the desktop folder: rename in
// place, paste (files, or files offered by their contents) and new documents.
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/core/ui/RenameDlg.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/hub/VirtualFileSource.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "dovrel/items/verbs/ItemRename.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FdIo.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/Paths.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gui/NestedLoop.h"
#include "platform/shell/DesktopLauncher.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace {

constexpr qint64 kPasteChunk = 1048576;

QString productTitle()
{
    return QStringLiteral("Dovrel");
}

bool isShortcutFile(const QString &path)
{
    return path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

// The shortcut's own suffix ("lnk" or "desktop", as the file has it).
QString shortcutSuffix(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

// The template of a file type: the ShellNew "FileName" (else "FileName.old")
// of the extension's class; a relative name is looked up in the templates folder.
QString newDocumentTemplate(const QString &extension)
{
    const std::string key = extension.toStdString() + "\\ShellNew";
    std::string value;
    if (platform::Registry::getString(platform::Hive::ClassesRoot, key, "FileName", value) != platform::kOk ||
        value.empty()) {
        value.clear();
        platform::Registry::getString(platform::Hive::ClassesRoot, key, "FileName.old", value);
    }
    QString name = QString::fromStdString(value);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty()) {
        return {};
    }
    return QDir::isAbsolutePath(name) ? name : userTemplatesFolder() + QLatin1Char('/') + name;
}

} // namespace

// --- rename ----------------------------------------------------------------------

bool DVDesktopWindow::renameOnDisk(const QString &oldPath, const QString &newPath)
{
    // Never replace another file: the name must be free when the move happens.
    const RenameResult result = renameWithoutReplacing(oldPath, newPath);
    if (result.outcome == RenameOutcome::Renamed) {
        return true;
    }
    if (result.outcome == RenameOutcome::NameTaken) {
        hubPrompts().nameTaken(nullptr);
    } else {
        hubPrompts().warn(nullptr, productTitle(), renameFailureText(oldPath, result.error));
    }
    return false;
}

void DVDesktopWindow::RenameItem(DeskGridItem *item)
{
    if (!item || (item->attributes & kAttrCanRename) == 0) {
        return;
    }
    // The editor runs a loop of its own in which the item may go (its file
    // removed or renamed from the shell, the grid reloaded): what it acts on
    // afterwards is taken now and the item found again by its key.
    const QString key = item->Key();
    const QString oldPath = item->path;
    const int csidl = item->csidl;
    // A file its folder keeps cannot take a new name: say so before the editor opens.
    if (csidl == -1 && !oldPath.isEmpty() && itemsThatMayGoOrSay(FileAction::Rename, {oldPath}, nullptr).isEmpty()) {
        return;
    }
    // The name's place on the screen, found again by the item's key: the
    // editor follows it when the screens change and the grid is laid out anew.
    const QPointer<DVDesktopWindow> self(this);
    const auto nameRect = [self, key]() -> QRect {
        const DeskGridItem *now = self ? self->itemByKey(key) : nullptr;
        if (!now) {
            return {};
        }
        QRect primaryVirtual;
        for (const ScreenInfo &s : ScreenList::instance().screens()) {
            if (s.primary) {
                primaryVirtual = s.virtualRect;
                break;
            }
        }
        return now->EditorRect().translated(primaryVirtual.topLeft());
    };
    const QRect editor = nameRect();
    const QString current = item->name;
    item = nullptr;
    QString newName;
    const RenameDlg::FollowScope following(this, nameRect);
    if (!hubPrompts().rename(editor, current, labelFont_, this, newName)) {
        return;
    }
    if (csidl != -1) {
        if (DeskGridItem *special = itemByKey(key)) {
            special->RenameSpecialFolder(newName);
            update();
        }
        return;
    }
    const QString folder = QFileInfo(oldPath).path();
    const QString newPath = isShortcutFile(oldPath)
                                ? QStringLiteral("%1/%2.%3").arg(folder, newName, shortcutSuffix(oldPath))
                                : QStringLiteral("%1/%2").arg(folder, newName);
    // Another file of that name, also one that differs only in case, is never replaced.
    if (renameTargetTaken(oldPath, newPath)) {
        hubPrompts().nameTaken(nullptr);
        return;
    }
    if (oldPath.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) {
        // A launcher shows the Name inside it: that is what the user renamed.
        if (platform::setLauncherName(QFile::encodeName(oldPath).toStdString(), platform::messagesLocale(),
                                      newName.toStdString()) == platform::kOk) {
            if (DeskGridItem *launcher = itemByKey(key)) {
                launcher->name = newName;
                launcher->LayoutLabel();
                update();
            }
        }
    }
    if (newPath == oldPath) {
        return;
    }
    // A file gone meanwhile fails here and is named in the failure box.
    renameOnDisk(oldPath, newPath); // the grid learns the new name from the folder monitor
}

DeskGridItem *DVDesktopWindow::itemByKey(const QString &key) const
{
    return itemManager_ && !key.isEmpty() ? itemManager_->keyIndex.value(key) : nullptr;
}

// --- paste -----------------------------------------------------------------------

void DVDesktopWindow::PasteFiles()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime) {
        return;
    }
    QList<QUrl> urls;
    bool cut = false;
    readClipboardFiles(mime, urls, cut);
    QStringList paths;
    for (const QUrl &url : qAsConst(urls)) {
        if (url.isLocalFile()) {
            paths << QDir::cleanPath(url.toLocalFile());
        }
    }
    if (!cut) {
        cut = allPathsCut(paths);
    }
    for (const QString &key : std::set<QString>(cutSet())) {
        removeCutPath(key);
    }
    update();

    if (!urls.isEmpty()) {
        const QString desktop = desktopFolderPath();
        QStringList deskCopy;
        QStringList copy;
        QStringList move;
        QStringList deskCut;
        for (const QString &path : qAsConst(paths)) {
            const bool onDesktop = QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(desktop);
            (onDesktop ? (cut ? deskCut : deskCopy) : (cut ? move : copy)) << path;
        }
        // A Desktop that takes nothing new, or cut items their folder keeps,
        // are told at once; what cannot arrive is not started.
        if (!folderTakesThemOrSay(FileAction::Copy, deskCopy + copy, desktop, nullptr)) {
            deskCopy.clear();
            copy.clear();
        }
        if (!move.isEmpty()) {
            move = itemsThatMayGoOrSay(FileAction::Move, move, nullptr);
            if (!folderTakesThemOrSay(FileAction::Move, move, desktop, nullptr)) {
                move.clear();
            }
        }
        if (!deskCopy.isEmpty()) {
            async::CopyAndRename(deskCopy, nullptr);
        }
        if (!copy.isEmpty()) {
            async::CopyFiles(copy, desktop, false, nullptr);
        }
        if (!move.isEmpty()) {
            async::CopyFiles(move, desktop, true, nullptr);
        }
        for (const QString &path : qAsConst(deskCut)) {
            // A desktop file held in a box comes back onto the grid.
            if (itemManager_ && !itemManager_->keyIndex.contains(path)) {
                itemManager_->OnFileCreated(path, QPoint());
            }
            if (boxManager_) {
                boxManager_->OnFileDeleted(path);
            }
        }
        update();
        return;
    }
    if (std::unique_ptr<IVirtualFileSource> source = virtualFileSource(mime)) {
        pasteContents(*source);
    }
}

void DVDesktopWindow::pasteContents(IVirtualFileSource &source)
{
    const std::vector<VirtualFileEntry> files = parseFileGroupDescriptor(source.descriptor());
    if (files.empty()) {
        return;
    }
    const QString desktop = desktopFolderPath();
    qint64 total = 0;
    for (const VirtualFileEntry &f : files) {
        total += qint64(f.size);
    }
    QProgressDialog progress(window());
    progress.setWindowTitle(tr("正在复制..."));
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setRange(0, 1000);
    const QString line2 = QStringLiteral("%1'%2'").arg(tr("到 "), desktop);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress.show();
    qint64 written = 0;
    QStringList failures;
    platform::Error firstError = platform::kOk;
    const auto failed = [&](const QString &name, platform::Error err) {
        if (failures.isEmpty()) {
            firstError = err;
        }
        failures << desktop + QLatin1Char('/') + name;
        qWarning("paste: %s could not be pasted onto the desktop: %s (%u)", qPrintable(name),
                 platform::errorText(err).c_str(), unsigned(err));
    };
    auto showProgress = [&](const QString &line1) {
        progress.setLabelText(line1 + QLatin1Char('\n') + line2);
        progress.setValue(total > 0 ? int(written * 1000 / total) : 0);
    };
    for (int i = 0; i < int(files.size()); ++i) {
        const QString name = safeVirtualFileName(files[i].name, tr("未命名"));
        const QString line1 = QStringLiteral("%1'%2'").arg(tr("正在复制 "), name);
        showProgress(line1);
        std::unique_ptr<QIODevice> stream = source.contents(i);
        if (!stream) {
            break;
        }
        // Written unseen and named only when whole: a paste cut off (a kill,
        // the exit deadline) leaves no half file under a finished name.
        platform::HiddenFile target;
        const QString wanted = desktop + QLatin1Char('/') + name;
        platform::Error made = platform::kAlreadyExists;
        for (int attempt = 0; attempt < 3 && made == platform::kAlreadyExists; ++attempt) {
            made = target.create(QFile::encodeName(uniqueFilePath(wanted)).toStdString());
        }
        if (made != platform::kOk) {
            failed(name, made);
            break;
        }
        stream->seek(0);
        qint64 done = 0;
        bool ok = true;
        platform::Error writeError = platform::kOk;
        while (done < qint64(files[i].size)) {
            // The events let through below may end the program: that stops
            // the paste as a cancel does, leaving no part of a file behind.
            if (progress.wasCanceled() || platform::programEnding()) {
                target.discard();
                QApplication::restoreOverrideCursor();
                return;
            }
            const QByteArray chunk = stream->read(qMin(kPasteChunk, qint64(files[i].size) - done));
            // A stream that ends early or fails leaves no half file behind.
            if (chunk.isEmpty()) {
                ok = false;
                writeError = platform::kInvalidData; // the source gave less than it said
                break;
            }
            if (!platform::writeAllToFd(target.fd(), chunk.constData(), std::size_t(chunk.size()))) {
                ok = false;
                writeError = platform::lastError();
                writeError = writeError == platform::kOk ? platform::kDiskFull : writeError; // a write of 0 bytes
                break;
            }
            done += chunk.size();
            written += chunk.size();
            showProgress(line1);
            QApplication::processEvents();
        }
        // The name is taken when the file is whole; one taken meanwhile gives the next free one.
        platform::Error named = ok ? platform::kAlreadyExists : platform::kCancelled;
        for (int attempt = 0; ok && attempt < 3 && named == platform::kAlreadyExists; ++attempt) {
            if (attempt > 0) {
                target.retarget(QFile::encodeName(uniqueFilePath(wanted)).toStdString());
            }
            named = target.publish(platform::modeAfterUmask(0666));
        }
        if (named != platform::kOk) {
            target.discard();
            failed(name, ok ? named : writeError);
        }
    }
    QApplication::restoreOverrideCursor();
    progress.close();
    if (!failures.isEmpty()) {
        hubPrompts().warn(nullptr, fileActionFailureTitle(FileAction::Copy),
                          fileActionFailureText(FileAction::Copy, failures, firstError));
    }
}

// --- new documents ---------------------------------------------------------------

void DVDesktopWindow::CreateFromTemplate(const QString &templatePath)
{
    if (!QFileInfo(templatePath).isFile()) {
        // Gone since the menu listed it.
        showFileActionFailure(nullptr, FileAction::Create, {templatePath}, platform::kFileNotFound);
        return;
    }
    const QString path = uniqueFilePath(desktopFolderPath() + QLatin1Char('/') + QFileInfo(templatePath).fileName());
    FileActionInfo action;
    action.single = true;
    action.pos = lastMenuPos_;
    OnFilesCreating({}, path, action);
    async::CopyOneFile(templatePath, path);
    RenameCreatedItem(path);
}

void DVDesktopWindow::CreateNewObject(const QString &typeName, const QString &extension)
{
    const QString templ = newDocumentTemplate(extension);
    const QString path =
        uniqueFilePath(QStringLiteral("%1/%2 %3%4").arg(desktopFolderPath(), tr("新建"), typeName, extension));
    FileActionInfo action;
    action.single = true;
    action.pos = lastMenuPos_;
    OnFilesCreating({}, path, action);
    if (!templ.isEmpty() && QFileInfo(templ).isFile()) {
        async::CopyOneFile(templ, path); // a copy that fails says so itself
    } else if (const platform::Error made = makeNewEntryOrSay(path, false, nullptr); made != platform::kOk) {
        OnFilesCreated({}, path, action, int(made));
        return;
    }
    RenameCreatedItem(path);
}
