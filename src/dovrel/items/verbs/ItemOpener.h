#pragma once
// Opening an item the way a double click does: programs and launchers run,
// while documents, folders and URLs go to the application that "打开方式…"
// offers first for their type (the "mimeapps.list" default, then the desktop
// entries that name the type), and only then to the desktop's opener
// ("xdg-open", else "gio open"). A failure comes back as a sentence for the
// user in the interface language. The opener tells that it found nothing for
// the type only by its exit status: it is waited for off the GUI thread, and
// when it fails its output and status are logged and the "打开失败" box
// appears by itself later. GUI thread (it reads the desktop entries).
#include <QString>

// Opens a file, folder or launcher. False when it cannot, with the reason in
// `why`: the item is gone, nothing opens its type, or the start failed.
bool openItemPath(const QString &path, QString *why);

// The reason openItemPath gives for an item that is gone: "“<path>”已不存在，
// 可能已被移动或删除。"
QString itemGoneReason(const QString &path);

// Opens a document or folder (a local path) or a URL such as "trash:///".
// A URL goes to the handlers of its scheme, then to the folder applications
// that take URLs, then to the opener.
bool openDocument(const QString &target, QString *why);
