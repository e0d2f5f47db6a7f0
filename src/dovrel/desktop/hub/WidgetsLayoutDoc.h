#pragma once
// The text of the widget layout document: {"widgets": [{"cls": class name,
// "idx": ordinal within the class, "geo": "x,y,width,height"}, ...]}. Reading
// only; the hub places its windows from what this gives back.
#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QString>

// The key of one window in the document: its class name and its ordinal.
QString widgetEntryKey(const QString &cls, int idx);

struct WidgetsLayoutDoc {
    bool valid = false;    // the bytes are one JSON object; else nothing below is set
    QString compactText;   // the document in compact form, as the next save compares it
    bool hasEntries = false; // "widgets" is an array with at least one element
    QHash<QString, QRect> places; // stored rectangles by entry key; a later entry wins
};

// The largest coordinate and size of a stored rectangle (far past any
// screen): anything larger is no place a window can stand, and its corners
// would not fit the integers a rectangle is measured in.
constexpr int kMaxWidgetsLayoutExtent = 1 << 24;

// Reads the document's bytes. An entry is skipped unless its "geo" is four
// comma-separated numbers (a part that is no number reads as 0): a left and
// top edge within ±kMaxWidgetsLayoutExtent, a width and height from 1 to that.
WidgetsLayoutDoc readWidgetsLayoutDoc(const QByteArray &bytes);
