#pragma once
// Shortcut reading and writing for the desktop items, over the platform's
// shortcuts (".desktop" launchers, symbolic links, ".lnk" files read only).
// Any thread.
#include <QImage>
#include <QString>

#include <cstdint>

// The shortcut data flag that asks to run the target as administrator.
constexpr std::uint32_t kShortcutRunAsFlag = 0x2000;

// Reads a shortcut's data flags (0 for launchers and links, which have none)
// and raw target. True when the shortcut could be read.
bool readShortcutLinkInfo(const QString &path, std::uint32_t &dataFlags, QString &target);

// The raw target of a shortcut. Note the sense of the result: true when NO
// target was obtained (the target is then empty); callers may test either.
bool resolveShortcutPath(const QString &path, QString &target);

// For a ".desktop" launcher without a working folder whose target is an
// absolute path: sets the target's folder ("/" for a target in the root) and
// saves it. True when saved. Other shortcuts, and launchers that have a
// working folder or a relative or URL target, stay untouched (false).
bool fixShortcutWorkingDirectory(const QString &path);

// Creates a shortcut: a ".desktop" launcher for a path with that ending, a
// symbolic link for any other name (only without description, arguments and
// working folder, which a link cannot hold). ".lnk" files cannot be written
// here. An existing launcher or link is replaced; any other existing file is
// kept and the call fails. True when saved.
bool createShortcutFile(const QString &target, const QString &shortcutPath, const QString &description,
                        const QString &arguments, const QString &workingDir);

// Index of the path's icon in the process's image list; -1 when it has none.
int systemIconIndex(const QString &path);

// The icon at an icon location ("file", "file,index" or with %VARIABLES%)
// at size x size pixels: an icon or image file itself, else the icon of the
// file's type. Null for an empty location, a size below 1, or an indirect
// "@..." location.
QImage loadIconFromLocation(const QString &location, int size);
