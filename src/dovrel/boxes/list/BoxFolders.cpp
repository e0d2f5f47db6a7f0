/*
 * Works out which real folder stands behind an item's path, for choosing a drop's destination and
 * for testing whether a folder belongs to an item. Both questions send shortcuts through one
 * resolver, which gives an empty string unless the target is an existing folder. Paths stay Qt
 * strings until the containment test turns them into the platform's form to compare them.
 */
#include "dovrel/boxes/list/BoxFolders.h"

#include "dovrel/boxes/list/BoxGridItem.h"
#include "dovrel/items/shell/BrokenShortcut.h"
#include "dovrel/items/shell/ItemShell.h"
#include "dovrel/items/shell/ShellShortcuts.h"
#include "platform/fs/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kExpandedTargetLimit = 520;

bool isShortcutPath(const QString &path)
{
    return path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) || QFileInfo(path).isSymLink();
}

std::string native(const QString &path)
{
    return platform::normalizePath(QDir::cleanPath(path).toStdString());
}

} // namespace

QString shortcutFolderTarget(const QString &path)
{
    QString target;
    // A result that converts to true counts as failure here, just like an empty target.
    if (resolveShortcutPath(path, target) || target.isEmpty()) {
        return QString();
    }
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (target.contains(QLatin1Char('%'))) {
        const QString expanded = expandVariables(target, kExpandedTargetLimit);
        // An empty expansion keeps the unexpanded text, which must still pass the folder test
        // below.
        if (!expanded.isEmpty()) {
            target = expanded;
        }
    }
    if (target.isEmpty() || !QFileInfo(target).isDir()) {
        return QString();
    }
    return QDir::cleanPath(target);
}

QString dropFolderOf(const BoxGridItem *record)
{
    if (!record || record->path.isEmpty()) {
        return QString();
    }
    const QFileInfo info(record->path);
    // A real directory is taken as it is, even when its name ends in ".lnk"; a link to a directory
    // goes on to the resolver, so the answer is the link's target.
    if (info.isDir() && !info.isSymLink()) {
        return QDir::cleanPath(record->path);
    }
    if ((record->attributes & kAttrLink) != 0 || isShortcutPath(record->path)) {
        return shortcutFolderTarget(record->path);
    }
    return info.isDir() ? QDir::cleanPath(record->path) : QString();
}

bool isSameOrInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty()) {
        return false;
    }
    const std::string f = native(folder);
    const std::string p = native(path);
    std::string target;
    bool insideAllowed = false;
    if (platform::isDirectory(p) && !QFileInfo(path).isSymLink()) {
        target = p;
        insideAllowed = true;
    } else {
        const QString linked = shortcutFolderTarget(path);
        // A plain file or an unresolvable shortcut leaves the target empty, and the test ends as
        // false without a comparison.
        target = linked.isEmpty() ? std::string() : native(linked);
    }
    if (target.empty()) {
        return false;
    }
    if (platform::pathsEqual(f, target)) {
        return true;
    }
    return insideAllowed && platform::pathIsInside(f, target);
}
