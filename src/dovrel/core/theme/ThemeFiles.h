#pragma once
// Theme documents on disk: the themes folder, reading, merging with a base
// theme, upgrading older documents and the active theme's name.
#include <QJsonObject>
#include <QString>

// <data root>/themes
QString themesDir();
// <themes>/<name>/theme.json
QString themeFilePath(const QString &name);

// A theme name is one plain folder name inside the themes folder: not empty,
// no "/" or "\", not "." or "..".
bool isValidThemeName(const QString &name);

// Reads a JSON object from `path`. On failure `errorText` (may be null) says why.
bool loadThemeFile(const QString &path, QJsonObject &out, QString *errorText = nullptr);

// The built-in default theme as a document.
QJsonObject defaultThemeDocument();

// `overlay` over `base`, objects merged member by member, other values replaced.
QJsonObject mergeThemeObjects(const QJsonObject &base, const QJsonObject &overlay);

// Upgrades a document of an older format version to version 4 (in memory).
QJsonObject migrateThemeDocument(const QJsonObject &doc);

// Makes the relative "image" members of "box" and "toolbox" absolute against
// `folder`. An image that is absolute or leads outside `root` (the themes
// folder) is dropped with a warning.
void resolveThemeImages(QJsonObject &doc, const QString &folder, const QString &root);

// Moves loose "<name>.json" files of the themes folder into "<name>/theme.json".
void migrateThemeFiles();

// The name in "active.txt" (trimmed), "" when absent or unreadable.
QString readActiveThemeName();
void writeActiveThemeName(const QString &name);
