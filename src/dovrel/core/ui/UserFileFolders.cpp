/*
 * Finds the folder a file dialog opens in, trying the caller's path, the folder last remembered
 * for the kind, the configured user folder and at last the home folder. Remembered folders live in
 * one static array for the process, kept as encoded file-name bytes and decoded on each use.
 */
#include "dovrel/core/ui/UserFileFolders.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/UserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

// The folders chosen last, by kind; plain strings, so that nothing of the
// toolkit outlives the application.
std::string &lastFolder(UserFolderKind kind)
{
    // One slot per UserFolderKind, indexed by its value; a new kind needs a larger array.
    static std::string last[3];
    return last[static_cast<int>(kind)];
}

const char *userDirName(UserFolderKind kind)
{
    switch (kind) {
    case UserFolderKind::Pictures: return "PICTURES";
    case UserFolderKind::Videos: return "VIDEOS";
    case UserFolderKind::Documents: break;
    }
    return "DOCUMENTS";
}

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString userFilesStartFolder(UserFolderKind kind)
{
    const QString last = QFile::decodeName(QByteArray::fromStdString(lastFolder(kind)));
    if (isFolder(last)) {
        return last;
    }
    const QString configured = QFile::decodeName(QByteArray::fromStdString(platform::configuredUserDir(userDirName(kind))));
    if (isFolder(configured)) {
        return configured;
    }
    return QFile::decodeName(QByteArray::fromStdString(platform::homeDir()));
}

void rememberUserFilesFolder(const QString &chosen, bool folder, UserFolderKind kind)
{
    if (chosen.isEmpty()) {
        return;
    }
    // Choosing the file "/home/u/a/b.png" stores "/home/u/a"; a chosen folder "/home/u/a" needs
    // the flag, or its parent would be stored.
    const QString where = folder ? QFileInfo(chosen).absoluteFilePath() : QFileInfo(chosen).absolutePath();
    lastFolder(kind) = QFile::encodeName(QDir::cleanPath(where)).toStdString();
}

QString userFilesStartPath(const QString &start, UserFolderKind kind)
{
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        // A file that does not exist yet passes if its folder does, as when exporting to a new
        // name.
        if (info.isAbsolute() && (info.isDir() || QFileInfo(info.absolutePath()).isDir())) {
            return start;
        }
    }
    return userFilesStartFolder(kind);
}

void forgetUserFilesFolders()
{
    for (UserFolderKind kind : {UserFolderKind::Documents, UserFolderKind::Pictures, UserFolderKind::Videos}) {
        lastFolder(kind).clear();
    }
}
