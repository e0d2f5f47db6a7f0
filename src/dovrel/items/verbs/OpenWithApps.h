#pragma once
// The applications that can open a file, from the freedesktop desktop
// entries ("applications" folders of the XDG data folders) and the
// "mimeapps.list" associations, and how one of them is started: its Exec
// line split into words and its field codes expanded, run with an argument
// list (no shell). GUI thread or any thread; no dialogs here.
#include <QList>
#include <QString>
#include <QStringList>

struct DesktopApp {
    QString id;       // desktop file id ("org.example.Editor.desktop")
    QString file;     // the entry's file
    QString name;     // Name, in the user's language where the entry has it
    QString icon;     // Icon: a theme name or a file path
    QString exec;     // Exec, value escapes undone
    QString workDir;  // Path
    bool terminal = false;
    QStringList mimeTypes;
};

// Every application entry that is shown in menus (not Hidden, not NoDisplay,
// TryExec found), one per desktop file id, the first data folder winning;
// sorted by name.
QList<DesktopApp> allDesktopApps();

// The applications for a MIME type: the default of "mimeapps.list" first,
// then those added there, then those shown in menus whose entry names the
// type, then the same for its parent types; the removed associations left
// out, each once.
QList<DesktopApp> appsForMimeType(const QString &mimeType);
// The same for the type of a file (its name and content).
QList<DesktopApp> appsForFile(const QString &path);

// The id of the default application of the type; empty when none is set.
QString defaultAppId(const QString &mimeType);

// The program runs of an application for the files: each run is the program
// followed by its arguments. %f and %u give one run per file, %F and %U one
// run for all; %i, %c and %k give the icon, name and entry file; %% is a
// percent sign; the deprecated codes vanish. An Exec without a file code
// gets the files appended. Empty on a malformed Exec.
QList<QStringList> execCommands(const DesktopApp &app, const QStringList &files);

// Starts the application for the files (a terminal entry inside
// "x-terminal-emulator -e"); a path is made absolute, a URL such as
// "trash:///" is passed on as it is. False with the reason in `error` when
// its Exec is malformed, its program is not found or a start fails.
bool launchDesktopApp(const DesktopApp &app, const QStringList &files, QString *error);
