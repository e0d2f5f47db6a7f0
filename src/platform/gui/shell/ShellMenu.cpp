/*
 * Settles which paths a context menu acts on, offers the verbs that fit their number, and carries
 * out some of them. The verb travels as a plain number: populate() stores it in each action's
 * data, and verbOfAction() turns it back into a verb that invoke() can take. Open and Delete work
 * path by path, while Cut and Copy put one clipboard object for the whole set in place.
 */
#include "platform/gui/shell/ShellMenu.h"

#include "platform/shell/ShellLaunch.h"
#include "platform/shell/Trash.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace platform {

ShellItemMenu::ShellItemMenu(const QStringList &paths)
{
    QString folder;
    for (const QString &path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        // Cleaning drops a trailing slash first: "/a/b/" would otherwise give "/a/b" as its parent
        // instead of "/a". The comparison is by text, so links are not resolved.
        const QString parent = QFileInfo(QDir::cleanPath(path)).absolutePath();
        if (paths_.isEmpty()) {
            folder = parent;
        } else if (parent != folder) {
            // Given "/a/x", "/b/y" and "/a/z", the first path sets the folder to "/a", the second
            // is skipped and the third is kept.
            continue;
        }
        paths_.append(path);
    }
}

QList<ShellMenuEntry> ShellItemMenu::entries() const
{
    QList<ShellMenuEntry> out;
    if (paths_.isEmpty()) {
        return out;
    }
    const bool single = paths_.size() == 1;
    out.append({ShellVerb::Open, QCoreApplication::translate("ShellItemMenu", "打开"), false});
    if (single) {
        out.append({ShellVerb::OpenWith, QCoreApplication::translate("ShellItemMenu", "打开方式..."), false});
    }
    out.append({ShellVerb::Cut, QCoreApplication::translate("ShellItemMenu", "剪切"), true});
    out.append({ShellVerb::Copy, QCoreApplication::translate("ShellItemMenu", "复制"), false});
    out.append({ShellVerb::Delete, QCoreApplication::translate("ShellItemMenu", "删除"), true});
    if (single) {
        out.append({ShellVerb::Rename, QCoreApplication::translate("ShellItemMenu", "重命名"), false});
    }
    out.append({ShellVerb::Properties, QCoreApplication::translate("ShellItemMenu", "属性"), true});
    return out;
}

void ShellItemMenu::populate(QMenu *menu) const
{
    if (!menu) {
        return;
    }
    for (const ShellMenuEntry &entry : entries()) {
        if (entry.separatorBefore) {
            menu->addSeparator();
        }
        QAction *action = menu->addAction(entry.text);
        action->setData(static_cast<int>(entry.verb));
    }
}

bool ShellItemMenu::verbOfAction(const QAction *action, ShellVerb &verb)
{
    // A separator carries no data, so it is turned away here, as a null action is. On every false
    // return `verb` keeps its old value.
    if (!action || !action->data().isValid()) {
        return false;
    }
    bool ok = false;
    const int value = action->data().toInt(&ok);
    // The range check relies on Open being the first enumerator and Properties the last; a verb
    // added outside them would be refused.
    if (!ok || value < static_cast<int>(ShellVerb::Open) || value > static_cast<int>(ShellVerb::Properties)) {
        return false;
    }
    verb = static_cast<ShellVerb>(value);
    return true;
}

bool ShellItemMenu::invoke(ShellVerb verb) const
{
    if (paths_.isEmpty()) {
        return false;
    }
    bool ok = true;
    switch (verb) {
    case ShellVerb::Open:
        for (const QString &path : paths_) {
            // The call stands left of `&& ok`, so one failure does not keep the remaining items
            // from being opened, yet the result stays false.
            ok = launchPath(path.toStdString()) == kOk && ok;
        }
        return ok;
    case ShellVerb::Cut:
    case ShellVerb::Copy:
        // The clipboard takes ownership of the object, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(clipboardData(verb == ShellVerb::Cut));
        return true;
    case ShellVerb::Delete:
        for (const QString &path : paths_) {
            ok = moveToTrash(QFile::encodeName(path).toStdString()) == kOk && ok;
        }
        return ok;
    default:
        return false;
    }
}

QMimeData *ShellItemMenu::clipboardData(bool cut) const
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    // For a cut of two items the text becomes "cut", then one encoded URL per line, with no line
    // break at the end.
    QByteArray copied = cut ? "cut" : "copy";
    for (const QString &path : paths_) {
        const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        urls.append(url);
        copied += "\n" + url.toEncoded();
    }
    data->setUrls(urls);
    // The number is laid out as four bytes, lowest first, so the result does not depend on the
    // host's byte order.
    const char effect[4] = {static_cast<char>(cut ? 2 : 1), 0, 0, 0};
    data->setData(QStringLiteral("Preferred DropEffect"), QByteArray(effect, 4));
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    return data;
}

} // namespace platform
