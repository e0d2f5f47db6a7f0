#pragma once
// How the file tasks write a new shortcut. Shortcuts here are ".desktop"
// launchers; until the shell helpers provide their writer, the default
// writes one through the platform layer and logs each call. Any thread.
#include "platform/Error.h"

#include <QString>

#include <functional>

// (target, shortcut path, description, arguments, working folder) -> written.
using ShortcutFileWriter = std::function<bool(const QString &target, const QString &shortcutPath,
                                              const QString &description, const QString &arguments,
                                              const QString &workingDir)>;

// Replaces the writer; an empty function restores the default.
void setShortcutFileWriter(ShortcutFileWriter writer);

bool writeShortcutFile(const QString &target, const QString &shortcutPath, const QString &description,
                       const QString &arguments, const QString &workingDir);

// The same, with why it failed: the default writer's error, or, for a writer
// put in with setShortcutFileWriter that said no, why the folder takes no new
// file (kGeneralFailure when nothing tells).
platform::Error writeShortcutFileOrWhy(const QString &target, const QString &shortcutPath,
                                       const QString &description, const QString &arguments,
                                       const QString &workingDir);
