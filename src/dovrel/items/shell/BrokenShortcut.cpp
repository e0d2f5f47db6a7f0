#include "dovrel/items/shell/BrokenShortcut.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/items/shell/ShellShortcuts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int kExpandLimit = 32767;

// Environment references expanded; the text as it was when the result would be too long.
QString expandVariables(const QString &text)
{
    const QString out = expandEnvironmentVariables(text);
    return out.size() > kExpandLimit ? text : out;
}

bool isShortcutName(const QString &path, bool &launcher)
{
    launcher = path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    return launcher || path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

bool pathPresent(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

bool isBrokenShortcut(const QString &path)
{
    bool launcher = false;
    if (!isShortcutName(path, launcher)) {
        return false;
    }
    QString target;
    if (resolveShortcutPath(path, target) || target.isEmpty()) {
        return false;
    }
    target = expandVariables(target);
    if (target.size() > 2 && target.contains(QLatin1String("://"))) {
        return false;
    }
    if (target.size() > 5 && target.startsWith(QLatin1String("shell:"))) {
        return false;
    }
    if (target.size() > 1 && target.startsWith(QLatin1String("::"))) {
        return false;
    }
    if (pathPresent(target)) {
        return false;
    }
    const bool windowsAbsolute =
        target.size() > 1 && (target.at(1) == QLatin1Char(':') || target.startsWith(QLatin1String("\\\\")));
    if (target.startsWith(QLatin1Char('/')) || windowsAbsolute) {
        return true;
    }
    if (launcher && !target.contains(QLatin1Char('/')) && !QStandardPaths::findExecutable(target).isEmpty()) {
        return false;
    }
    return !pathPresent(QDir(QFileInfo(path).absolutePath()).filePath(target));
}
