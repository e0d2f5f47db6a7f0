#pragma once
// Whether an item must run elevated, for the shield drawn on its icon: the
// program's compatibility layers, its manifest, and the run-as flag of a
// shortcut to it. Any thread.
#include <QString>

#include <string>

struct ElevationInfo {
    bool runAsFlag = false; // the shortcut asks to run its target as administrator
    QString targetPath;     // the shortcut's raw target, or the path itself
    bool requiresAdmin = false;
};

// The text of a manifest: UTF-16LE (with or without byte-order mark) is
// narrowed to its single-byte characters, anything else is taken as it is.
std::string decodeManifestText(const std::string &bytes);

// The execution level a manifest asks for ("requireAdministrator",
// "asInvoker", ...); comments do not count. "" when none.
std::string manifestExecutionLevel(const std::string &bytes);

// True when the program's compatibility layers (current user, then this
// machine) hold "RUNASADMIN", else when its "<path>.manifest" asks for
// "requireAdministrator". Programs carry no embedded manifest here.
bool programRequiresAdmin(const QString &programPath);

// Shortcuts (".lnk", ".url", ".desktop") are read for their flag and target;
// ".exe", ".com" and other executable files are asked programRequiresAdmin;
// ".msi" and ".msu" packages always require it.
ElevationInfo elevationInfo(const QString &path);

// elevationInfo's run-as flag or requirement, cached per path while the
// file's modification time (of the file given, not of its target) stays.
bool needsUacShield(const QString &path);
