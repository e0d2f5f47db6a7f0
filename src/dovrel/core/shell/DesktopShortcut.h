#pragma once
// The program's shortcut on the user's desktop, kept in line with the setting
// "general/create-desktop-icon". Shortcuts here are desktop launchers
// ("<product name>.desktop"). Only launchers whose target is this program
// are ever renamed or deleted. GUI thread; error texts are for the user.
#include <QString>
#include <QStringList>

class QSettings;

// The launcher named after the product in the user's desktop folder; "" when
// that folder cannot be obtained.
QString defaultDesktopShortcutPath();

// True when the launcher at `path` targets the program: the same path, or a
// program file of the same name in another folder. A file that is no
// readable launcher never counts.
bool isShortcutToProgram(const QString &path, const QString &programPath);

// Appends the launchers in `folder` that target the program (at most 500
// launcher files are examined). Nothing for an empty folder text or no list.
void findShortcutsToProgram(const QString &folder, const QString &programPath, QStringList *list);

// Writes (or replaces) a launcher for the program. False with
// "写快捷方式文件失败" when the file cannot be written.
bool createProgramShortcut(const QString &shortcutPath, const QString &programPath, QString *error = nullptr);

// Everything one sync works with; the program's own values come from
// shortcutSyncContext().
struct ShortcutSyncContext {
    QString programPath;
    QString desktopDir;       // the user's desktop
    QString publicDesktopDir; // the desktop shared by every user
    QString shortcutPath;     // where the shortcut belongs
    QSettings *settings = nullptr;
};

// The running program, the real desktop folders and the settings store.
ShortcutSyncContext shortcutSyncContext();

// Creates, refreshes or renames the shortcut (wanted) or deletes every
// shortcut to the program on both desktops (not wanted), records the path in
// "general/desktop-icon-path" and notes the outcome in the start-up trace.
// `action` (optional) receives the outcome word ("created", "refreshed",
// "renamed", "removed" or "failed(...)").
bool syncDesktopShortcut(const ShortcutSyncContext &context, bool wanted, QString *error = nullptr,
                         QString *action = nullptr);
bool syncDesktopShortcut(bool wanted, QString *error = nullptr);
