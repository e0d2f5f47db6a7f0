/*
 * Keeps at most one desktop shortcut to the program under its default name, or removes those it
 * finds. A sync works from a context of paths and settings: it scans the user's and the public
 * desktop folder, adds the path recorded in the settings if that still leads to the program, and
 * then either refreshes, renames or creates the wanted file or deletes the matches. The recorded
 * path ties one sync to the next, so a shortcut outside both folders is still found. File changes
 * are announced to the shell, and each sync ends with a trace line.
 */
#include "dovrel/core/shell/DesktopShortcut.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/shell/ShellChangeNotify.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "platform/shell/DesktopLauncher.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Limits the files looked at, not the matches: the scan of a folder stops at its 501st entry, even
// if none has matched so far.
constexpr int kMaxShortcutsExamined = 500;
const char *const kIconPathKey = "general/desktop-icon-path";

// The translation context of this file's user-facing texts.
struct DesktopShortcutTexts {
    Q_DECLARE_TR_FUNCTIONS(DesktopShortcut)
};

// Renames without ever replacing an existing file.
bool moveNoReplace(const QString &from, const QString &to)
{
    // With RENAME_NOREPLACE the kernel checks and renames in one step, so a file that appears
    // under the new name in the meantime is not overwritten. The call also fails when the two
    // paths lie on different file systems; the caller then writes a new file instead.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE) == 0;
}

void deleteShortcuts(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Only a file that was really removed is announced; one that is already gone or cannot be
        // removed is passed over.
        if (::unlink(QFile::encodeName(path).constData()) == 0) {
            notifyShellChange(ShellChange::Delete, path);
        }
    }
}

bool containsPath(const QStringList &list, const QString &path)
{
    for (const QString &p : list) {
        if (platform::pathsEqual(p.toStdString(), path.toStdString())) {
            return true;
        }
    }
    return false;
}

// The desktop folder exists (it is made, owner-only writable, when missing).
bool ensureDesktopFolder(const QString &folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    const QFileInfo info(folder);
    if (info.isDir()) {
        return true;
    }
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to notice
    // that the name is taken.
    if (info.exists() || info.isSymLink()) {
        return false; // something else has the folder's name
    }
    return QDir().mkpath(folder);
}

} // namespace

QString defaultDesktopShortcutPath()
{
    const QString desktop = knownFolderPath(KnownFolder::Desktop);
    if (desktop.isEmpty()) {
        return QString();
    }
    QString name = productDisplayName();
    // The translated name must stay one plain file name.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QStringLiteral("Dovrel");
    }
    return QString::fromStdString(platform::joinPath(desktop.toStdString(), (name + ".desktop").toStdString()));
}

// A shortcut counts when its target is the same path or merely has the same file name. For the
// program "/new/bin/app", a target of "/old/bin/app" therefore matches too, which lets a sync pick
// up shortcuts left from another program folder. A file whose target cannot be read never matches.
bool isShortcutToProgram(const QString &path, const QString &programPath)
{
    if (programPath.isEmpty()) {
        return false;
    }
    std::string target;
    if (platform::readLauncherTarget(QFile::encodeName(path).toStdString(), target) != platform::kOk) {
        return false;
    }
    const std::string program = programPath.toStdString();
    if (target == program) {
        return true;
    }
    const std::string targetName = platform::fileNamePart(target);
    return !targetName.empty() && targetName == platform::fileNamePart(program);
}

void findShortcutsToProgram(const QString &folder, const QString &programPath, QStringList *list)
{
    // Matches are appended and the list is not cleared, so the caller passes an empty one if it
    // wants this folder alone.
    if (folder.isEmpty() || !list) {
        return;
    }
    QDir dir(folder);
    // The entries come in no set order, so which match stands first in the list, and is the one
    // syncWanted renames, is not fixed.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.desktop")},
                                                    QDir::Files | QDir::System | QDir::Hidden, QDir::Unsorted);
    int examined = 0;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            continue;
        }
        if (++examined > kMaxShortcutsExamined) {
            break;
        }
        const QString path = entry.filePath();
        if (isShortcutToProgram(path, programPath)) {
            list->append(path);
        }
    }
}

bool createProgramShortcut(const QString &shortcutPath, const QString &programPath, QString *error)
{
    const std::string program = programPath.toStdString();
    platform::LauncherSpec spec;
    spec.name = productDisplayName().toStdString();
    spec.comment = spec.name;
    spec.target = program;
    // "/opt/app/prog" gives the working folder "/opt/app". For "/prog" the slash is at 0 and the
    // part before it is empty, so the root is set below.
    const std::size_t slash = program.rfind('/');
    spec.workingDir = slash == std::string::npos ? program : program.substr(0, slash);
    if (spec.workingDir.empty()) {
        spec.workingDir = "/";
    }
    spec.icon = platform::programIconPath(program);
    if (platform::writeLauncher(QFile::encodeName(shortcutPath).toStdString(), spec) != platform::kOk) {
        if (error) {
            *error = DesktopShortcutTexts::tr("写快捷方式文件失败");
        }
        return false;
    }
    return true;
}

// Gathers the real paths and settings in one place; the sync takes its folders, paths and settings
// from the context alone, so a caller can run it on other folders.
ShortcutSyncContext shortcutSyncContext()
{
    ShortcutSyncContext c;
    c.programPath = exePath();
    c.desktopDir = knownFolderPath(KnownFolder::Desktop);
    c.publicDesktopDir = knownFolderPath(KnownFolder::PublicDesktop);
    c.shortcutPath = defaultDesktopShortcutPath();
    c.settings = dataConfig();
    return c;
}

namespace {

struct SyncOutcome {
    QString action;
    bool result = false;
};

// Splits the user's matches into the one at the wanted path and the others, then refreshes that
// one, renames another into its place or creates a new file, in this order of preference. The list
// is taken by value, and the caller's own copy stays whole for its trace.
SyncOutcome syncWanted(const ShortcutSyncContext &c, QStringList userList, const QStringList &publicList,
                       QString *error)
{
    SyncOutcome out;
    QStringList others;
    bool found = false;
    for (const QString &p : userList) {
        if (platform::pathsEqual(p.toStdString(), c.shortcutPath.toStdString())) {
            found = true;
        } else {
            others.append(p);
        }
    }
    // The file was not among the matches, so it is not known as a shortcut to the program.
    // Returning here, before any deletion, leaves the other shortcuts in place as well.
    if (!found && QFileInfo::exists(c.shortcutPath)) {
        // Some other file already has the shortcut's name: it is not ours to replace.
        if (error) {
            *error = DesktopShortcutTexts::tr("桌面上已有同名的其他文件，未覆盖");
        }
        out.action = QStringLiteral("failed(foreign)");
        return out;
    }

    bool created = false;
    if (found) {
        created = createProgramShortcut(c.shortcutPath, c.programPath, error);
        out.action = created ? QStringLiteral("refreshed") : QStringLiteral("failed(refresh)");
    } else if (!others.isEmpty() && moveNoReplace(others.first(), c.shortcutPath)) {
        // The old path is still needed for this notice, so the entry leaves the list only
        // afterwards; it must leave it, as what remains there is deleted below.
        notifyShellChange(ShellChange::RenameItem, others.first(), c.shortcutPath);
        others.removeFirst();
        out.action = QStringLiteral("renamed");
        created = createProgramShortcut(c.shortcutPath, c.programPath, error);
    } else {
        created = createProgramShortcut(c.shortcutPath, c.programPath, error);
        out.action = created ? QStringLiteral("created") : QStringLiteral("failed(create)");
    }
    if (created) {
        // Only a new file is announced as created; a refreshed or renamed one already exists for
        // the shell and is announced as updated.
        notifyShellChange(out.action == QLatin1String("created") ? ShellChange::Create : ShellChange::UpdateItem,
                          c.shortcutPath);
    }
    deleteShortcuts(others);
    deleteShortcuts(publicList);
    if (created && c.settings) {
        if (setChangedValue(*c.settings, QLatin1String(kIconPathKey), c.shortcutPath)) {
            syncSettings(*c.settings);
        }
    }
    out.result = created;
    return out;
}

} // namespace

// Clears the error, rules out a missing program path, shortcut path or desktop folder, and only
// then looks for shortcuts. Each of these outcomes sets an action text and reaches the trace at
// the end.
bool syncDesktopShortcut(const ShortcutSyncContext &c, bool wanted, QString *error, QString *action)
{
    if (error) {
        error->clear();
    }
    SyncOutcome out;
    QStringList userList;
    QStringList publicList;
    if (c.programPath.isEmpty()) {
        if (error) {
            *error = DesktopShortcutTexts::tr("取程序路径失败");
        }
        out.action = QStringLiteral("failed(no-exe)");
    } else if (c.shortcutPath.isEmpty()) {
        if (error) {
            *error = DesktopShortcutTexts::tr("取桌面目录失败");
        }
        out.action = QStringLiteral("failed(no-desktop)");
    } else if (wanted && !ensureDesktopFolder(c.desktopDir)) {
        // A fresh account may have no desktop folder yet; one that cannot be
        // made (something else has its name) leaves nothing to sync.
        if (error) {
            *error = DesktopShortcutTexts::tr("桌面目录 %1 不存在且无法创建").arg(c.desktopDir);
        }
        out.action = QStringLiteral("skipped(no-desktop-folder %1)").arg(c.desktopDir);
    } else {
        findShortcutsToProgram(c.desktopDir, c.programPath, &userList);
        findShortcutsToProgram(c.publicDesktopDir, c.programPath, &publicList);
        const QString recorded = c.settings ? c.settings->value(QLatin1String(kIconPathKey)).toString() : QString();
        // The recorded path counts only while it still is a shortcut to the program.
        if (!recorded.isEmpty() && QFileInfo(recorded).isFile() && !containsPath(userList, recorded) &&
            isShortcutToProgram(recorded, c.programPath)) {
            userList.append(recorded);
        }
        if (wanted) {
            out = syncWanted(c, userList, publicList, error);
        } else {
            deleteShortcuts(userList);
            deleteShortcuts(publicList);
            if (c.settings) {
                // With the recorded path emptied, the next sync skips the recorded-path test
                // above.
                if (setChangedValue(*c.settings, QLatin1String(kIconPathKey), QString())) {
                    syncSettings(*c.settings);
                }
            }
            out.action = QStringLiteral("removed");
            out.result = true;
        }
        if (out.result) {
            for (const QString &dir : {c.desktopDir, c.publicDesktopDir}) {
                if (!dir.isEmpty()) {
                    notifyShellChange(ShellChange::UpdateDir, dir);
                }
            }
        }
    }
    // The counts are those of the search, before any deletion: two matches on the user's side of
    // which one was renamed and one deleted give "action=renamed found=2 public=0". They are 0
    // when the sync ended before the search.
    const QByteArray detail = QStringLiteral("action=%1 found=%2 public=%3")
                                  .arg(out.action)
                                  .arg(userList.size())
                                  .arg(publicList.size())
                                  .toUtf8();
    tracePhase("desktop-shortcut", detail.constData());
    if (action) {
        *action = out.action;
    }
    return out.result;
}

bool syncDesktopShortcut(bool wanted, QString *error)
{
    return syncDesktopShortcut(shortcutSyncContext(), wanted, error);
}
