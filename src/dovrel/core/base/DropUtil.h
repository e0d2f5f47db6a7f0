#pragma once
// URL and drop helpers of the desktop layer.
#include <QList>
#include <QStringList>
#include <QUrl>
#include <Qt>

class QDropEvent;
class QMimeData;

// The local path of each URL, in order; an empty entry for a URL that is not a local file.
QStringList urlsToNativePaths(const QList<QUrl> &urls);

// Valid, with the scheme "http" or "https".
bool isHttpUrl(const QUrl &url);

// What a drop onto the desktop does: without URLs a move; Ctrl+Shift or Alt
// alone a link; Alt with Ctrl or Shift a move; Ctrl a copy; Shift a move; no
// modifier a move when the first file lies on the filesystem of the user's
// desktop folder, else a copy.
Qt::DropAction desktopDropAction(const QDropEvent *event);
Qt::DropAction desktopDropAction(const QMimeData *data, Qt::KeyboardModifiers modifiers);
