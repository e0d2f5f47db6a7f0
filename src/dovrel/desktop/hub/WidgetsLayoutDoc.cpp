/*
 * Turns the saved widget layout into rectangles looked up by entry key. readWidgetsLayoutDoc()
 * builds each key with the same widgetEntryKey() that is open to callers, so a window finds its
 * place only if its class, ordinal and id are given the same way.
 */
#include "dovrel/desktop/hub/WidgetsLayoutDoc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "dovrel/core/screens/WindowPlaceBook.h"

QString widgetEntryKey(const QString &cls, int idx, const QString &id)
{
    // An id makes the ordinal irrelevant: ("Note", 2, "") gives "Note#2", ("Note", 2, "a7") gives
    // "Note@a7".
    return id.isEmpty() ? cls + QLatin1Char('#') + QString::number(idx) : cls + QLatin1Char('@') + id;
}

QString storedEntryKey(const QJsonObject &entry)
{
    return widgetEntryKey(entry.value(QStringLiteral("cls")).toString(), entry.value(QStringLiteral("idx")).toInt(),
                          entry.value(QStringLiteral("id")).toString());
}

WidgetsLayoutDoc readWidgetsLayoutDoc(const QByteArray &bytes)
{
    WidgetsLayoutDoc doc;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
    if (!parsed.isObject()) {
        return doc;
    }
    doc.valid = true;
    doc.compactText = QString::fromUtf8(parsed.toJson(QJsonDocument::Compact));
    const QJsonArray widgets = parsed.object().value(QStringLiteral("widgets")).toArray();
    // Set before the places are checked, so it can be true while `places` stays empty.
    doc.hasEntries = !widgets.isEmpty();
    for (const QJsonValue &value : widgets) {
        const QJsonObject entry = value.toObject();
        QRect place;
        if (!readPlaceText(entry.value(QStringLiteral("geo")).toString(), place)) {
            continue;
        }
        const QString key = storedEntryKey(entry);
        doc.places.insert(key, place);
        // The mark goes with the place it is written beside (a later entry wins).
        if (entry.value(QStringLiteral("user")).isBool() && entry.value(QStringLiteral("user")).toBool()) {
            doc.userPlaced.insert(key);
        } else {
            doc.userPlaced.remove(key);
        }
    }
    return doc;
}
