#pragma once
// Icons of files as the desktop shows them, worked out without the GUI
// thread: every function here is safe on any thread and deals in QImage only
// (callers make pixmaps on the GUI thread).
//
// An icon source names where an icon's pictures come from:
//   "file:<path>"     an image file (a launcher's own icon)
//   "theme:<file>"    an icon file of the installed icon themes
//   "builtin:<kind>"  one of our drawn icons: folder, document, program, shield
#include <QImage>
#include <QString>

namespace platform {

// The icon source of a path: a launcher's or link's icon, a folder, a
// program, or the icon of the file's type. "" when the path does not exist
// (a shortcut whose target is gone still has its own icon).
QString iconSourceForPath(const QString &path);

// The picture of a source at size x size pixels, transparent where the icon
// is. A picture that has no version that large is centred unscaled when
// `padSmall` is set (the way the largest shell icons are padded), scaled
// otherwise. Null for an unknown or unreadable source or a size below 1.
QImage renderIconSource(const QString &source, int size, bool padSmall = false);

// The file of a themed icon that fits `size` best (the smallest at least
// that large, else the largest, a scalable one when there is one); "" when no
// installed theme has the icon. Searches the user's and the system's icon
// folders, the Adwaita and hicolor themes and the pixmaps folder.
QString findThemeIconFile(const QString &name, int size);

// The source for a theme icon name, or "" when no theme has it.
QString themeIconSource(const QString &name);

// One of our drawn icons ("folder", "document", "program", "shield") at
// size x size; null for another kind.
QImage drawBuiltinIcon(const QString &kind, int size);

} // namespace platform
