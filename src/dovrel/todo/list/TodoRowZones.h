#pragma once
// Where each part of a task row sits: one pure function of the row
// rectangle, the UI scale, the row's depth and what the row shows, shared by
// the row painting and the list's click handling, so that what the user sees
// is exactly where a click acts. Rectangles are integer ones with inclusive
// right and bottom edges (QRect's own convention).
#include <QFont>
#include <QRect>

// n * scale rounded to the nearest integer, halves away from zero.
int todoScaled(double n, double scale);

struct TodoRowFlags {
    bool hasChildren = false; // the row shows subtask progress and an expander
    bool hasRepeat = false;   // the task has a repeat rule
    bool hasFile = false;     // the task has a linked file
    int dueRoom = 0;          // width the due text needs (todoDueRoom); 0 for the standard 78 px
};

struct TodoRowZones {
    QRect check;     // check box
    QRect expander;  // expander arrow (rows with subtasks)
    QRect repeat;    // repeat icon (repeating tasks)
    QRect title;     // title text (at least 20 px wide)
    QRect remove;    // delete cross
    QRect due;       // due text
    QRect file;      // linked-file icon
    QRect note;      // note icon
    QRect priority;  // priority strip (clicks only)
};

// The width a due text ("12-15 18:30", in the row font one pixel smaller, with
// the pill's padding) needs in rows drawn with `font`; never below 78 px scaled.
int todoDueRoom(const QFont &font, double scale);

TodoRowZones todoRowZones(const QRect &row, double scale, int depth, const TodoRowFlags &flags);
