#pragma once
// The room a line of text takes, in whole pixels, for a text and what is
// placed after it (a search box after a title, a badge after a name, a pill
// round a date). A text's advance is fractional (43.58 px); cutting it to
// whole pixels one way where it is placed and another way where it is elided
// shows "IT…" in a box that stands exactly where "IT之家" ends. Measure a text
// once with textRoom and use that one value both to place what follows it and
// to elide or clip the text (elidedToRoom).
#include <QString>

class QFont;

// The advance of `text` on one line in `font`, rounded up to whole pixels; 0
// for an empty text. A box this wide shows the text whole.
int textRoom(const QFont &font, const QString &text);
// `text` elided at the right to `width` pixels in `font`: the text itself
// whenever textRoom(font, text) <= width, else a shorter text ending in "…"
// whose own room is at most `width` (empty when not even "…" fits).
QString elidedToRoom(const QFont &font, const QString &text, int width);
