/*
 * Writes a new shortcut through a replaceable function kept in one process-wide slot, or, while
 * that slot is empty, through a built-in path that stages a launcher and renames it into place.
 * Both write calls end in writeShortcutFileOrWhy; the bool form only compares its result with kOk.
 * Setting the writer affects the calls that start afterwards, since each call works on its own
 * copy.
 */
#include "dovrel/items/shell/ShortcutFileWriter.h"

#include "platform/fs/HiddenCopy.h"
#include "platform/fs/Paths.h"
#include "platform/shell/ShellLink.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards g_writer alone, and is held just for the assignment or the copy, not while a shortcut is
// being written.
std::mutex g_writerMutex;
ShortcutFileWriter g_writer;

std::string nativeText(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

platform::Error writeByDefault(const QString &target, const QString &shortcutPath, const QString &description,
                               const QString &arguments, const QString &workingDir)
{
    platform::ShortcutInfo info;
    info.kind = platform::ShortcutKind::DesktopEntry;
    info.target = nativeText(target);
    info.description = description.toStdString();
    info.arguments = arguments.toStdString();
    info.workingDir = nativeText(workingDir);
    // Written in a hidden folder beside it first (the launcher takes its name
    // from its file name) and then put in place without replacing anything
    // that appeared there meanwhile. A run cut off leaves only the hidden
    // folder, which the next start removes.
    const QFileInfo link(shortcutPath);
    platform::HiddenFolder stagingDir;
    platform::Error err = stagingDir.create(nativeText(shortcutPath));
    // Computed even when create failed; the path then goes unused, because each later step runs
    // only while err is still kOk.
    const std::string staging = platform::joinPath(stagingDir.path(), QFile::encodeName(link.fileName()).toStdString());
    if (err == platform::kOk) {
        err = platform::writeDesktopShortcut(staging, info);
    }
    if (err == platform::kOk) {
        err = platform::renameNoReplace(staging, nativeText(shortcutPath));
    }
    // Runs on success and on failure alike. After a successful rename the launcher has already
    // left the folder, so only the staging place goes.
    stagingDir.discard();
    qDebug().noquote() << "shortcut:" << shortcutPath << "->" << target << "error" << err;
    return err;
}


} // namespace

void setShortcutFileWriter(ShortcutFileWriter writer)
{
    std::lock_guard<std::mutex> lock(g_writerMutex);
    g_writer = std::move(writer);
}

bool writeShortcutFile(const QString &target, const QString &shortcutPath, const QString &description,
                       const QString &arguments, const QString &workingDir)
{
    return writeShortcutFileOrWhy(target, shortcutPath, description, arguments, workingDir) == platform::kOk;
}

platform::Error writeShortcutFileOrWhy(const QString &target, const QString &shortcutPath,
                                       const QString &description, const QString &arguments,
                                       const QString &workingDir)
{
    ShortcutFileWriter writer;
    {
        // Copied out so that the writer runs unlocked: a slow one holds up no other thread, and
        // one that calls setShortcutFileWriter does not deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_writerMutex);
        writer = g_writer;
    }
    if (!writer) {
        return writeByDefault(target, shortcutPath, description, arguments, workingDir);
    }
    if (writer(target, shortcutPath, description, arguments, workingDir)) {
        return platform::kOk;
    }
    // The writer answers only yes or no, so the cause is looked for in the folder: for
    // "/a/b.desktop" that is "/a", where a new entry needs both write and search rights.
    const QByteArray folder = QFile::encodeName(QFileInfo(shortcutPath).absolutePath());
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        return platform::lastError();
    }
    return platform::kGeneralFailure;
}
