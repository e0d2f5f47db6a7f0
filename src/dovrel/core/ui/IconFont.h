#pragma once
// The toolbar icon font: glyphs of the system's icon font drawn as icons, and
// plain-text stand-ins where no icon font is installed.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

struct IconGlyph {
    int id;
    char16_t glyph;       // code point in the icon font's private-use area
    const char *fallback; // UTF-8 text shown on buttons without the icon font
};
constexpr int kIconGlyphCount = 41;

// The row of an icon id, null for an id outside the table.
const IconGlyph *iconGlyph(int id);

// "Segoe Fluent Icons" or "Segoe MDL2 Assets" when installed, else "".
// Looked up once; safe from any thread.
QString iconFontFamily();

// The icon font (the application font's family when none is installed) at
// max(1, round(pixelSize * scale)) pixels; a scale not above 0 counts as 1.
QFont iconFont(double scale, int pixelSize);

// The text a button shows for an icon id: the glyph with the icon font, the
// fallback text without it, "" for an unknown id.
QString iconButtonText(int id);

// An icon of `pixelSize` logical pixels drawn from one glyph; a null icon for
// an unknown id or without an icon font.
QIcon iconGlyphPixmap(int id, double scale, int pixelSize, const QColor &color);

// Three lines and an arrow pointing left (or right with `pointsRight`).
QIcon indentIcon(double scale, bool pointsRight, const QColor &color);
