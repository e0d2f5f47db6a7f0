/*
 * Decides whether a shortcut's target is gone by ruling out, in turn, the cases where nothing can
 * be called missing. The target is read from the shortcut and its variables are expanded, then
 * URLs, shell names and paths that are present drop out; what is left is returned as the missing
 * name. An empty result therefore means "not broken", and isBrokenShortcut is just that test.
 */
#include "dovrel/items/shell/BrokenShortcut.h"

#include "dovrel/items/shell/ShellShortcuts.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

QString expandVariables(const QString &text, int limit)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString out;
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('%'), pos);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            out += text.mid(pos);
            break;
        }
        out += text.mid(pos, open - pos);
        const QString name = text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && env.contains(name)) {
            out += env.value(name);
            pos = close + 1;
        } else {
            // With A unknown and HOME set to /h, "%A%HOME%" first puts out "%A", then reads
            // "%HOME%" from the shared sign and ends as "%A/h".
            out += QLatin1Char('%') + name;
            pos = close; // the closing % may open the next name
        }
    }
    return out.size() > limit ? text : out;
}

namespace {

bool isShortcutName(const QString &path, bool &launcher)
{
    launcher = path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    return launcher || path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

bool pathPresent(const QString &path)
{
    // exists() follows symbolic links, so the second test lets a link count as present even when
    // its own destination is gone.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString missingShortcutTarget(const QString &path)
{
    bool launcher = false;
    if (!isShortcutName(path, launcher)) {
        return QString();
    }
    QString target;
    if (resolveShortcutPath(path, target) || target.isEmpty()) {
        return QString();
    }
    target = expandVariables(target);
    if (target.size() > 2 && target.contains(QLatin1String("://"))) {
        return QString();
    }
    if (target.size() > 5 && target.startsWith(QLatin1String("shell:"))) {
        return QString();
    }
    if (target.size() > 1 && target.startsWith(QLatin1String("::"))) {
        return QString();
    }
    if (pathPresent(target)) {
        return QString();
    }
    const bool windowsAbsolute =
        target.size() > 1 && (target.at(1) == QLatin1Char(':') || target.startsWith(QLatin1String("\\\\")));
    // An absolute target is reported as it stands; only a relative one can still be found beside
    // the shortcut.
    if (target.startsWith(QLatin1Char('/')) || windowsAbsolute) {
        return target;
    }
    if (launcher && !target.contains(QLatin1Char('/')) && !QStandardPaths::findExecutable(target).isEmpty()) {
        return QString();
    }
    return pathPresent(QDir(QFileInfo(path).absolutePath()).filePath(target)) ? QString() : target;
}

bool isBrokenShortcut(const QString &path)
{
    return !missingShortcutTarget(path).isEmpty();
}
