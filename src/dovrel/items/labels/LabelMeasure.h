#pragma once
// Measuring label text the way the shell's word-wrapped text drawing does:
// lines broken where a reader expects (and inside a word too long for a line
// in edit-control mode), each line as high as the font. Used by the desktop
// items and the box lists. GUI thread.
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

struct LabelLine {
    int start = 0;  // first character in LabelLines::text
    int length = 0; // characters, trailing blanks left out
    qreal width = 0;
};

struct LabelLines {
    QString text; // the text with its line feeds made line separators
    QVector<LabelLine> lines;
    int lineHeight = 0;
    int ascent = 0;
};

// Breaks `text` into lines of at most `width` pixels in the label font made
// from `font` (iconTitleHFont). A line ends where a reader expects: after
// blanks, after a hyphen inside a word, before the extension's dot, or where
// the Unicode rules allow (between ideographs); "budget-2025.xlsx" becomes
// "budget-" / "2025.xlsx". A word is cut only when it alone is longer than a
// line, and then only with `breakAnywhere`; without it such a word stays
// whole on its own line. Line feeds always end a line.
LabelLines wrapLabelLines(const QString &text, const QFont &font, int width, bool breakAnywhere);

// (width, min(height of all wrapped lines, height)); (0, 0) for an empty
// text, a size that is not positive, or nothing measured.
QSize measureLabelText(const QString &text, int width, int height, const QFont &font, bool editControl);

// The label rectangle under `iconRect` inside `cellRect`, `gap` pixels below
// the icon, at most `maxLines` lines (all lines when maxLines <= 0). `out`
// gets the rectangle (an empty one at the label's top on failure) and
// `outText` the text. False when nothing could be measured.
bool layoutLabelRect(const QFont &font, const QRect &cellRect, const QRect &iconRect, const QString &text, QRect &out,
                     QString &outText, int gap, int maxLines);
