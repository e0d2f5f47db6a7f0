#pragma once
// The text of the widget layout document: {"widgets": [{"cls": class name,
// "idx": ordinal within the class, "id": the window's own name where it has
// one, "geo": "x,y,width,height" (the place and unfolded size the window
// wants), "user": true where the user placed it}, ...]}. Reading
// only; the hub places its windows from what this gives back.
#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QSet>
#include <QString>

class QJsonObject;

// The key of one window in the document: "cls#idx", its class name and its
// ordinal among the unnamed windows of its class, or "cls@id" for a window
// that names itself (a note by its id).
QString widgetEntryKey(const QString &cls, int idx, const QString &id = QString());
// The key of an entry of the document's "widgets" array.
QString storedEntryKey(const QJsonObject &entry);

struct WidgetsLayoutDoc {
    bool valid = false;    // the bytes are one JSON object; else nothing below is set
    QString compactText;   // the document in compact form, as the next save compares it
    bool hasEntries = false; // "widgets" is an array with at least one element
    QHash<QString, QRect> places; // stored rectangles by entry key; a later entry wins
    QSet<QString> userPlaced;     // the keys whose place's entry says "user": true (the user placed it)
};

// Reads the document's bytes. An entry is skipped unless its "geo" is four
// comma-separated numbers as readPlaceText reads them (WindowPlaceBook.h).
WidgetsLayoutDoc readWidgetsLayoutDoc(const QByteArray &bytes);
