#include "dovrel/desktop/hub/WidgetsLayoutDoc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// The rectangle of "x,y,width,height"; false when it is none (see the header).
bool placeOf(const QString &geo, QRect &out)
{
    const QStringList parts = geo.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        return false;
    }
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        values[i] = parts[i].toInt(); // a part that is no number reads as 0
    }
    const bool edgesFit = values[0] >= -kMaxWidgetsLayoutExtent && values[0] <= kMaxWidgetsLayoutExtent &&
                          values[1] >= -kMaxWidgetsLayoutExtent && values[1] <= kMaxWidgetsLayoutExtent;
    const bool sizesFit = values[2] >= 1 && values[2] <= kMaxWidgetsLayoutExtent && values[3] >= 1 &&
                          values[3] <= kMaxWidgetsLayoutExtent;
    if (!edgesFit || !sizesFit) {
        return false;
    }
    out = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

} // namespace

QString widgetEntryKey(const QString &cls, int idx, const QString &id)
{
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
    doc.hasEntries = !widgets.isEmpty();
    for (const QJsonValue &value : widgets) {
        const QJsonObject entry = value.toObject();
        QRect place;
        if (!placeOf(entry.value(QStringLiteral("geo")).toString(), place)) {
            continue;
        }
        doc.places.insert(storedEntryKey(entry), place);
    }
    return doc;
}
