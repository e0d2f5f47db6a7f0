#pragma once
// Which items were cut to the clipboard (and are drawn faded). The clipboard
// carries the files as URLs with the move-or-copy effect both in the
// "Preferred DropEffect" form and in the form Linux file managers read
// ("x-special/gnome-copied-files"). GUI thread only; the set has no lock.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <set>

extern const char kDropEffectMime[];
extern const char kGnomeCopiedFilesMime[];

class QMimeData;

// The files of clipboard data and whether they were cut: the move effect in
// "Preferred DropEffect", else "cut" in the Linux file managers' form.
void readClipboardFiles(const QMimeData *mime, QList<QUrl> &urls, bool &move);

// The key a path is known by in the cut set: backslashes made slashes, a
// leading "\\?\" dropped, cleaned. Paths here compare case-sensitively.
QString cutKey(const QString &path);

// The cut set as it is now.
const std::set<QString> &cutSet();

// True when the path is not empty and its key is in the set.
bool isPathCut(const QString &path);

// False for an empty list or set; else whether every path's key is in the set.
bool allPathsCut(const QStringList &paths);

// Drops the path's key (nothing for an empty path or set).
void removeCutPath(const QString &path);

// Rebuilds the set from the clipboard: the local files of a clipboard whose
// effect is move, else nothing. True when the set changed.
bool syncCutPathsFromClipboard();

// Puts the non-empty paths on the clipboard with the effect move (cut) or
// copy, and rebuilds the set from them. Nothing happens without a path.
void setClipboardFiles(const QStringList &paths, bool cut);
