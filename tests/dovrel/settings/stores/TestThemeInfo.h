#pragma once
// A catalogue theme as the settings tests list it: one entry file,
// "theme.json", named "Theme <id>".
#include "dovrel/settings/stores/ThemeStore.h"

#include <QString>

inline theme_store::ThemeInfo testThemeInfo(const QString &id, const QString &version)
{
    theme_store::ThemeInfo theme;
    theme.id = id;
    theme.name = QStringLiteral("Theme ") + id;
    theme.version = version;
    theme.entry = QStringLiteral("theme.json");
    theme_store::ThemeFile file;
    file.path = QStringLiteral("theme.json");
    theme.files << file;
    return theme;
}
