#pragma once
// The values of a visual theme, as read from and written to "theme.json".
#include <QColor>
#include <QString>

class QJsonObject;

// The display name of a theme that gives none, in the interface language.
QString defaultThemeName();

struct ThemeBlur {
    bool enabled = false;
    int radius = 20;   // 0..80
    int downscale = 4; // 1..8
};

struct ThemeShadow {
    bool enabled = false;
    int blur = 20; // 0..80
    int y = 4;     // -40..40
    QColor color = QColor(0, 0, 0);
    double opacity = 0.35; // 0..1
};

struct ThemeBorder {
    int width = 1; // 0..10
    QColor color = QColor(0, 0, 0);
    double opacity = 0.67; // 0..1
};

struct ThemeBoxStyle {
    QColor color = QColor(0, 0, 0);
    int radius = 0; // 0..64
    QString image;  // absolute after loading
    ThemeBlur blur;
    ThemeShadow shadow;
    ThemeBorder border;
};

struct ThemeToolboxStyle {
    int radius = 0; // 0..64
    QString image;
};

struct ThemeData {
    int version = 4;
    QString name = defaultThemeName();
    ThemeBoxStyle box;
    ThemeToolboxStyle toolbox;

    // Reads a (merged, migrated) theme document: missing or mistyped members
    // keep their defaults, numbers are clamped to their ranges.
    static ThemeData fromJson(const QJsonObject &doc);
    QJsonObject toJson() const;
};

// "#rrggbb" when opaque, else "#aarrggbb".
QString themeColorText(const QColor &color);
