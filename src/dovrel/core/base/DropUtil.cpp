/*
 * Turns dropped URLs into local paths and picks the action for a drop on the desktop. Held
 * modifiers decide first; without them, the first URL's filesystem is compared with the desktop
 * folder's. The event overload only unpacks its event for the other one.
 */
#include "dovrel/core/base/DropUtil.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <QDropEvent>
#include <QMimeData>

QStringList urlsToNativePaths(const QList<QUrl> &urls)
{
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl &url : urls) {
        // The empty entry keeps each path at the index of its URL.
        paths.append(url.isLocalFile() ? url.toLocalFile() : QString());
    }
    return paths;
}

bool isHttpUrl(const QUrl &url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

Qt::DropAction desktopDropAction(const QMimeData *data, Qt::KeyboardModifiers modifiers)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty()) {
        return Qt::MoveAction;
    }
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Tested before Alt, so all three keys together give a link.
    if (ctrl && shift) {
        return Qt::LinkAction;
    }
    if (alt) {
        return (ctrl || shift) ? Qt::MoveAction : Qt::LinkAction;
    }
    if (ctrl) {
        return Qt::CopyAction;
    }
    if (shift) {
        return Qt::MoveAction;
    }
    // The first URL speaks for the whole drop, even when the others lie elsewhere.
    const QUrl first = data->urls().first();
    if (!first.isLocalFile()) {
        return Qt::CopyAction;
    }
    // The "same drive" of this platform is the same filesystem.
    const std::string file = platform::normalizePath(first.toLocalFile().toStdString());
    return platform::sameFilesystem(file, platform::userDesktop()) ? Qt::MoveAction : Qt::CopyAction;
}

Qt::DropAction desktopDropAction(const QDropEvent *event)
{
    if (!event) {
        return Qt::MoveAction;
    }
    return desktopDropAction(event->mimeData(), event->keyboardModifiers());
}
