#pragma once
// Naming rules for the files the program creates: free names for shortcuts,
// new files and duplicates, the targets of files copied into a folder, and
// the folder that desktop drops go to. Paths come back in the native form.
#include <QString>
#include <QStringList>

#include <functional>

// The path without the slashes at its end ("/" stays "/").
QString withoutTrailingSlash(const QString &path);

// The user's desktop folder: the one the folder monitor watches and desktop
// drops copy, move and link into.
QString desktopFolderPath();

// The folder of the user's new-document templates: XDG_TEMPLATES_DIR of
// user-dirs.dirs (unless it names the home folder itself), else ~/Templates.
QString userTemplatesFolder();
// The templates the New menus offer: the plain files of that folder (hidden
// ones left out), sorted by name, at most 64; none when the folder is not
// the user's own.
QStringList userTemplateFiles();

// Sorts paths by file name the way people read them: case ignored, digit runs
// compared as numbers ("a2" before "a10"), in the user's language's order.
void sortByNaturalName(QStringList &paths);
// The same reading without a language: <0, 0 or >0. Digit runs by value,
// other characters by their case-folded code; names equal when read compare
// as plain text.
int compareNaturalNames(const QString &a, const QString &b);

// A free path for a new shortcut to `source` in `folder`:
// "<folder>/<name> - 快捷方式.desktop", or "<name>.desktop" when the setting
// "settings/shortcut_no_suffix" is on; " (2)", " (3)", ... before ".desktop"
// while the name is taken. The first form reads the setting (see
// setShortcutNoSuffixSource), the second takes it.
QString uniqueShortcutPath(const QString &source, const QString &folder);
QString uniqueShortcutPath(const QString &source, const QString &folder, bool noSuffix);

// Where the shortcut setting comes from; an empty function restores the
// settings store, which is asked on the GUI thread only (other threads get
// the value it gave last).
void setShortcutNoSuffixSource(std::function<bool()> source);
bool shortcutNoSuffix();

// `path` when nothing is there, else the first free "<base> (N).<suffix>"
// for N = 2, 3, ... The suffix is everything after the first dot that is not
// the name's leading dot, so "a.tar.gz" becomes "a (2).tar.gz".
QString uniqueFilePath(const QString &path);

// A free name for a duplicate of `path` in its own folder: "a - 副本.txt",
// then "a - 副本 - 副本.txt", ... (suffix as for uniqueFilePath).
QString uniqueCopyPath(const QString &path);

// For each source in order: `dest` + "/" + the source's file name.
QStringList newItemTargets(const QStringList &sources, const QString &dest);

// The native form of a path's separators.
QString toBackslashes(const QString &path);

// The top folder of the filesystem that holds `path` (of its nearest
// existing folder): two paths with the same answer are on one "drive".
QString driveNameOfPath(const QString &path);

// "a.tar.gz" -> ("a", "tar.gz"); ".bashrc" -> (".bashrc", ""); "x" -> ("x", "").
void splitNumberingName(const QString &fileName, QString &base, QString &suffix);

// True when anything, a dangling link included, is at `path`.
bool pathIsTaken(const QString &path);
