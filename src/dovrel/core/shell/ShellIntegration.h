#pragma once
// How the desktop program ties into the shell: its entry in the context menu
// of the desktop background, its application identity, the full path of the
// running program and the shell's well-known folders. The desktop shortcut
// lives in DesktopShortcut.h. GUI thread; error texts are for the user.
#include <QString>

// The full path of the running program; "" on failure.
QString exePath();

// The translated product name (context GlobalStrings, "Dovrel").
QString productDisplayName();

// The translated "开启" followed by the product name; "Dovrel" when empty.
QString desktopMenuText();

// HKCU key of the desktop background menu entry.
extern const char *const kDesktopMenuKey; // "Software\\Classes\\DesktopBackground\\Shell\\Dovrel"

// Writes the menu entry (text, icon, position and its "command" subkey with
// the quoted program path). False with "写注册表失败（err=N）" when a key
// cannot be created.
bool registerDesktopMenu(const QString &programPath, QString *error = nullptr);

// Removes the current user's entry and any machine-wide leftover of older
// versions; a leftover that cannot be deleted is hidden for this user
// ("LegacyDisable"). False with a text whenever an entry stays that the user
// would still see.
bool unregisterDesktopMenu(QString *error = nullptr);

// The current user's entry has a "command" key.
bool isDesktopMenuRegistered();

// Writes the application identity key (display name and icon); false when
// the key cannot be written. Failures are for the caller to ignore.
bool registerAppUserModelId();

enum class KnownFolder { Desktop, PublicDesktop };

// The folder's path; "" when it cannot be obtained.
QString knownFolderPath(KnownFolder folder);

// Tells the shell that both desktop folders changed.
void notifyDesktopFoldersChanged();
