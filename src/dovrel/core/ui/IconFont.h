#pragma once
// The toolbar icon font: glyphs of the system's icon font drawn as icons, and
// plain-text stand-ins where no icon font is installed.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

struct IconGlyph {
    int id;
    char16_t glyph;       // code point in the system icon fonts' private-use area
    char16_t material;    // the same meaning in the packaged "Material Icons"
    const char *fallback; // UTF-8 text shown on buttons without the icon font
};
constexpr int kIconGlyphCount = 41;

// The row of an icon id, null for an id outside the table.
const IconGlyph *iconGlyph(int id);

// The icon-font family among `installed` families (compared without regard
// to case): "Segoe Fluent Icons", then "Segoe MDL2 Assets", then the
// packaged "Material Icons"; "" when none is there.
QString chooseIconFontFamily(const QStringList &installed);

// chooseIconFontFamily of the installed fonts, looked up once; safe from any
// thread.
QString iconFontFamily();

// The code point of an icon id in `family` (the packaged font has its own
// code points); 0 for an unknown id or an empty family.
char16_t iconGlyphCode(int id, const QString &family);

// The glyph the note window's icon picker offers at `index` (0..47) in
// `family`; 0 outside that range or for an empty family.
char16_t iconPickerGlyph(int index, const QString &family);
constexpr int kIconPickerCount = 48;

// The icon font (the application font's family when none is installed) at
// max(1, round(pixelSize * scale)) pixels; a scale not above 0 counts as 1.
QFont iconFont(double scale, int pixelSize);

// The text a button shows for an icon id: the glyph with the icon font, the
// fallback text without it, "" for an unknown id.
QString iconButtonText(int id);
// The same for a given icon-font family ("" gives the fallback text).
QString iconButtonTextIn(int id, const QString &family);

// An icon of `pixelSize` logical pixels drawn from one glyph; a null icon for
// an unknown id or without an icon font.
QIcon iconGlyphPixmap(int id, double scale, int pixelSize, const QColor &color);

// Three lines and an arrow pointing left (or right with `pointsRight`).
QIcon indentIcon(double scale, bool pointsRight, const QColor &color);
