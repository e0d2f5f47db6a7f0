#pragma once
// List bullets that follow the text of their item. The editor keeps each list
// item's block character size equal to the size of its first line, and paints
// a bullet of its own where a picture taller than the text stands in the first
// line (the standard one then shrinks to 0.5 pt). GUI thread only.
#include <QFont>

class QTextBlock;
class QTextEdit;

struct BlockFirstLineMetrics {
    qreal firstLinePointSize = 0; // largest explicit size starting in the first line
    QFont firstLineFont;
    int pictureHeight = 0;        // tallest picture starting in the first line
    qreal blockPointSize = 0;     // largest explicit size in the whole block
    QFont blockFont;
    QFont markerFont;             // the first-line font when it has a size, else the block font
};

struct ListMarkerMetrics {
    qreal pointSize = 0;
    bool hidden = false;
    QFont font;
};

// The point size of a bullet hidden behind a tall picture.
constexpr qreal kHiddenMarkerPointSize = 0.5;

// False for a block outside any list or without a laid-out line.
bool blockFirstLineMetrics(const QTextBlock &block, BlockFirstLineMetrics &out);

// The bullet size of a list item; false when no size is known.
bool listMarkerMetrics(const QTextEdit *editor, const QTextBlock &block, ListMarkerMetrics &out);
